/*
 * Locates the HTML user guide among candidate directories and hands it to a viewer. Open takes the
 * first match from ContentsUrl, passes it to the opener and turns either failure into a sentence
 * for the user. GuideIn builds the path for both the search and the message, so the places named
 * are the places tried.
 */
#include "app/help.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace bq {
namespace {

constexpr char kGuideName[] = "Bramblequist.html";

QString GuideIn(const std::string& dir) {
  return QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(dir)) + QStringLiteral("/") +
                         QLatin1String(kGuideName));
}

std::string Bytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace

std::vector<std::string> GuideDirs(const std::string& executableDir) {
  return {executableDir, executableDir + "/" + BQ_INSTALLED_GUIDE_DIR};
}

std::string InstalledGuideDir(const std::string& executableDir) {
  // Relies on GuideDirs listing the installed place last.
  const QFileInfo guide(GuideIn(GuideDirs(executableDir).back()));
  // canonicalPath drops the file name and resolves symbolic links and "..", so the result names
  // the real directory.
  return guide.isFile() ? Bytes(guide.canonicalPath()) : std::string();
}

HelpViewer::HelpViewer(std::vector<std::string> guideDirs, Opener opener)
    : guideDirs_(std::move(guideDirs)), opener_(std::move(opener)) {
  if (!opener_)
    opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QUrl HelpViewer::ContentsUrl() const {
  for (const std::string& dir : guideDirs_) {
    const QString guide = GuideIn(dir);
    if (QFileInfo(guide).isFile())
      return QUrl::fromLocalFile(guide);
  }
  return {};
}

std::string HelpViewer::Open() {
  const QUrl url = ContentsUrl();
  if (url.isEmpty()) {
    std::string places;
    for (size_t i = 0; i < guideDirs_.size(); ++i) {
      // Two places read "A and B", three read "A, B and C".
      places += i == 0 ? "" : (i + 1 == guideDirs_.size() ? " and " : ", ");
      places += Bytes(QFileInfo(GuideIn(guideDirs_[i])).path());
    }
    return std::string("The user guide ") + kGuideName + " was not found (looked in " + places +
           ").";
  }
  if (!opener_(url)) {
    return "The user guide " + Bytes(url.toLocalFile()) +
           " could not be opened: no viewer for HTML pages could be started.";
  }
  return {};
}

}  // namespace bq
