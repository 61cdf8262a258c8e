// bramblequist: the Qt program.

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/help.h"
#include "app/platform_noise.h"
#include "app/program_dir.h"
#include "app/runtime_dir.h"
#include "keep/trash.h"
#include "posix/posix_file_system.h"
#include "runs/command_line.h"
#include "ui/main_window.h"
#include "ui/settings.h"

namespace {

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

int main(int argc, char** argv) {
  // Asked from a terminal, before any window or Qt start-up noise.
  if (bq::AsksForHelp(std::vector<std::string>(argv + std::min(argc, 1), argv + argc))) {
    std::fputs(bq::kCommandLineHelp, stdout);
    return bq::kExitDone;
  }
  // On a server without a display an unattended run still works.
  if (!HasDisplay() && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  // Standard error of a run from cron carries only what the program has to say.
  const bq::PrivateRuntimeDir runtimeDir(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"));
  runtimeDir.Export();
  bq::QuietOffscreenPlatformNoise();
  QApplication app(argc, argv);
  // Without arguments the window is all there is, and nobody could see it.
  if (argc <= 1 && QGuiApplication::platformName() == QLatin1String("offscreen")) {
    std::fprintf(stderr, "%s\n", bq::kNoDisplayMessage);
    return bq::kExitBadCommandLine;
  }
  QApplication::setApplicationName(QStringLiteral("Bramblequist"));
  QApplication::setOrganizationName(QStringLiteral("Tarnhollow"));
  // So that a desktop matches the window with its entry (and the entry's icon).
  QGuiApplication::setDesktopFileName(QStringLiteral("invalid.tarnhollow.bramblequist"));

  // An installed copy is known by its layout: the user guide where cmake --install puts
  // it. Its own directory is not the user's to write, so it keeps projects.txt and
  // log.txt in the user's data directory; BRAMBLEQUIST_HOME still wins.
  const std::string executableDir =
      QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  const bool installed = !bq::InstalledGuideDir(executableDir).empty();
  const char* homeVariable = std::getenv("BRAMBLEQUIST_HOME");
  std::string home = homeVariable ? homeVariable : "";
  if (home.empty() && installed) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    home = QFile::encodeName(data).toStdString();
  }
  const std::string programDir =
      bq::ResolveProgramDir(home, argc > 0 ? argv[0] : "",
                            QFile::encodeName(QDir::currentPath()).toStdString(), executableDir);

  bq::PosixFileSystem fileSystem;
  // The guide lies beside the executable, whatever ProgramDir BRAMBLEQUIST_HOME names.
  bq::HelpViewer help(bq::GuideDirs(executableDir));
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.emplace_back(argv[i]);
  bq::MainWindow window({fileSystem, programDir, [&help] { return help.Open(); },
                         std::move(arguments),
                         bq::WorkerThreadCount(std::getenv("BRAMBLEQUIST_THREADS")),
                         bq::DataHomeOf(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))});
  window.FormCreate();
  if (window.Port().RequestedExitCode() >= 0)
    return window.Port().RequestedExitCode();
  if (!bq::ReadSettings(window.SettingsParts(), window.screen()->geometry().size())) {
    window.Boxes().Information(bq::kSettingsErrorMessage);
    return bq::kExitFatal;
  }
  window.CreateSyncMethodForm();
  window.show();
  return QApplication::exec();
}
