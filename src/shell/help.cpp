/*
 * Opens the HTML help page in the program's directory and returns what the opener reports.
 */
#include "shell/help.h"

#include <QDesktopServices>
#include <QFile>

namespace bq {

HelpViewer::HelpViewer(std::string programDir, Opener opener)
    : programDir_(std::move(programDir)), opener_(std::move(opener)) {
  // An empty opener falls back to the desktop's handler for the URL.
  if (!opener_)
    opener_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QUrl HelpViewer::ContentsUrl() const {
  return QUrl::fromLocalFile(
      QFile::decodeName(QByteArray::fromStdString(programDir_ + "/Bramblequist.html")));
}

bool HelpViewer::Open() {
  return opener_(ContentsUrl());
}

}  // namespace bq
