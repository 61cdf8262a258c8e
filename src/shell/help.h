#pragma once

#include <QUrl>
#include <functional>
#include <string>

namespace bq {

// The user guide, Bramblequist.html in ProgramDir, opened in the desktop's viewer.
// Every help request of the program goes through Open; a test passes an opener that
// records the URL instead of starting a viewer.
class HelpViewer {
 public:
  using Opener = std::function<bool(const QUrl&)>;
  // The default opener is QDesktopServices::openUrl.
  explicit HelpViewer(std::string programDir, Opener opener = {});

  QUrl ContentsUrl() const;
  // False when the viewer could not be started.
  bool Open();

 private:
  std::string programDir_;
  Opener opener_;
};

}  // namespace bq
