// bramblequist: the Qt program.

#include <QApplication>
#include <QDir>
#include <cstdlib>

#include "engine/posix_file_system.h"
#include "projects/projects_storage.h"
#include "shell/help.h"
#include "shell/program_dir.h"
#include "ui/main_window.h"

namespace {

// A variable that is set but empty counts as no display.
bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

int main(int argc, char** argv) {
  // On a server without a display an unattended run still works.
  if (!HasDisplay() && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before that. A value the user gave is left alone.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Bramblequist"));
  QApplication::setOrganizationName(QStringLiteral("Tarnhollow"));

  const char* home = std::getenv("BRAMBLEQUIST_HOME");
  // applicationDirPath needs the QApplication object, so this cannot move above its construction.
  const std::string programDir = bq::ResolveProgramDir(
      home ? home : "", argc > 0 ? argv[0] : "",
      QFile::encodeName(QDir::currentPath()).toStdString(),
      QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());

  bq::PosixFileSystem fileSystem;
  bq::PosixProjectsStorage projectsStorage;
  // The window's callback holds a reference to help, so help is declared first and outlives the
  // window.
  bq::HelpViewer help(programDir);
  bq::MainWindow window({fileSystem, projectsStorage, programDir, [&help] { help.Open(); }});
  window.FormCreate();
  // A code of 0 or more after FormCreate ends the program before the window is shown or the event
  // loop starts; a negative one means carry on.
  if (window.Port().RequestedExitCode() >= 0)
    return window.Port().RequestedExitCode();
  // Later work: read the settings into the window.
  window.CreateSyncMethodForm();
  window.show();
  return QApplication::exec();
}
