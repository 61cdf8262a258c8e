// bramblequist: the Qt program.

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/help.h"
#include "app/platform_noise.h"
#include "app/program_dir.h"
#include "app/runtime_dir.h"
#include "app/single_window.h"
#include "core/data_dir.h"
#include "core/exit_codes.h"
#include "keep/trash.h"
#include "posix/posix_file_system.h"
#include "posix/stop_signals.h"
#include "runs/command_line.h"
#include "ui/main_window.h"
#include "ui/settings.h"

namespace {

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

constexpr char kNoDataDirMessage[] =
    "There is no data directory: neither HOME nor XDG_DATA_HOME is set. Set "
    "BRAMBLEQUIST_HOME.";

// The data directory the window shares with unattended runs and the tools. Beside the
// program only in its build tree, where ProgramDir follows the command line as it always
// has; an installed copy's directory is not the user's to write, so it keeps in the
// user's data directory, made here when missing.
std::string WindowDataDir(bq::FileSystem& fileSystem, const char* commandLine,
                          const std::string& executableDir, const std::string& dataHome) {
  const char* home = std::getenv("BRAMBLEQUIST_HOME");
  const std::string besideProgram = bq::ResolveProgramDir(
      {}, commandLine, QFile::encodeName(QDir::currentPath()).toStdString(), executableDir);
  const std::string dir = bq::PickDataDir({{},
                                           home != nullptr ? home : "",
                                           besideProgram,
                                           bq::RunsFromBuildTree(fileSystem, executableDir),
                                           dataHome});
  // A directory that cannot be made is reported by the first file the window writes.
  if (!dir.empty() && dir == bq::InstalledDataDir(dataHome))
    bq::MakeDataDir(fileSystem, dir);
  return dir;
}

// A stop signal ends a copy as Escape does, so that its log record is whole, and then
// the program; null where no signal is caught.
std::unique_ptr<QSocketNotifier> WatchStopSignals(bq::StopSignals& stops, bq::MainWindow& window) {
  if (stops.ReadFd() < 0)
    return nullptr;
  auto watch = std::make_unique<QSocketNotifier>(stops.ReadFd(), QSocketNotifier::Read);
  QObject::connect(watch.get(), &QSocketNotifier::activated, &window, [&stops, &window] {
    // An unattended run stopped did not do all it was asked; a window has no such task.
    if (stops.Take())
      window.EndWithoutAsking(window.State().Automated ? bq::kExitFatal : bq::kExitDone);
  });
  return watch;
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
  // Before any thread starts: the handlers are the whole process's.
  bq::StopSignals stopSignals;
  const char* sessionRuntimeDir = std::getenv("XDG_RUNTIME_DIR");
  const std::string userRuntimeDir = sessionRuntimeDir != nullptr ? sessionRuntimeDir : "";
  const char* tmpDir = std::getenv("TMPDIR");
  // Standard error of a run from cron carries only what the program has to say.
  const bq::PrivateRuntimeDir runtimeDir(sessionRuntimeDir, tmpDir);
  runtimeDir.Export();
  bq::QuietOffscreenPlatformNoise();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Bramblequist"));
  QApplication::setOrganizationName(QStringLiteral("Tarnhollow"));
  // So that a desktop matches the window with its entry (and the entry's icon).
  QGuiApplication::setDesktopFileName(QStringLiteral("invalid.tarnhollow.bramblequist"));

  const std::string executableDir =
      QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
  const std::string dataHome = bq::DataHomeOf(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  bq::PosixFileSystem fileSystem;
  const std::string programDir =
      WindowDataDir(fileSystem, argc > 0 ? argv[0] : "", executableDir, dataHome);
  // A start without arguments is the user's window: where one is open, that one comes to
  // the front, since two would each save their own projects over the other's. Unattended
  // runs go on beside it.
  bq::SingleWindow singleWindow(
      bq::SingleWindowSocketPath(userRuntimeDir, tmpDir ? tmpDir : "", programDir, getuid()));
  if (argc <= 1 && !programDir.empty() && singleWindow.HandOverToRunning())
    return bq::kExitDone;
  // Without arguments the window is all there is, and nobody could see it.
  if (argc <= 1 && QGuiApplication::platformName() == QLatin1String("offscreen")) {
    std::fprintf(stderr, "%s\n", bq::kNoDisplayMessage);
    return bq::kExitBadCommandLine;
  }
  if (programDir.empty()) {
    std::fprintf(stderr, "%s\n", kNoDataDirMessage);
    return bq::kExitFatal;
  }

  // The guide lies beside the executable, whatever ProgramDir BRAMBLEQUIST_HOME names.
  bq::HelpViewer help(bq::GuideDirs(executableDir));
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.emplace_back(argv[i]);
  const char* threads = std::getenv("BRAMBLEQUIST_THREADS");
  bq::MainWindow window({fileSystem, programDir, [&help] { return help.Open(); },
                         std::move(arguments), bq::WorkerThreadCount(threads), dataHome,
                         bq::WorkerThreadsChosen(threads)});
  window.FormCreate();
  if (window.Port().RequestedExitCode() >= 0)
    return window.Port().RequestedExitCode();
  if (!bq::ReadSettings(window.SettingsParts(), window.screen()->geometry().size())) {
    window.Boxes().Information(bq::kSettingsErrorMessage);
    return bq::kExitFatal;
  }
  window.CreateSyncMethodForm();
  singleWindow.SetOnRaiseRequest([&window] { window.TrayIcon1LeftClick(); });
  const std::unique_ptr<QSocketNotifier> stopWatch = WatchStopSignals(stopSignals, window);
  window.show();
  return QApplication::exec();
}
