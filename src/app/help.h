#pragma once

#include <QUrl>
#include <functional>
#include <string>
#include <vector>

namespace bq {

// Where the user guide Bramblequist.html may lie for a program whose executable is in
// `executableDir`, in the order looked at: beside the executable (a build), then where
// an installed copy keeps it (../share/doc/bramblequist from bin/).
std::vector<std::string> GuideDirs(const std::string& executableDir);

// The directory of an installed copy's guide when it holds the guide, else empty.
std::string InstalledGuideDir(const std::string& executableDir);

// The user guide, opened in the desktop's viewer from the first of `guideDirs` that
// holds it. Every help request of the program goes through Open; a test passes an
// opener that records the URL instead of starting a viewer.
class HelpViewer {
 public:
  using Opener = std::function<bool(const QUrl&)>;
  // The default opener is QDesktopServices::openUrl.
  explicit HelpViewer(std::vector<std::string> guideDirs, Opener opener = {});

  // The guide found, or an empty URL when no directory holds it.
  QUrl ContentsUrl() const;
  // Empty when the viewer was started; otherwise what to tell the user: the guide is
  // missing, or no viewer could be started for it.
  std::string Open();

 private:
  std::vector<std::string> guideDirs_;
  Opener opener_;
};

}  // namespace bq
