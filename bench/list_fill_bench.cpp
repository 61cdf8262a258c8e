// Times the status run that produces a list and, in the same run, the filling of the
// status list's view with that list in the batches the run sends, as the window does.
//
//   bench-list-fill SOURCE DESTINATION
//
// Prints both times, their ratio and the longest time one batch held the event loop.

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <cstdio>

#include "posix/posix_file_system.h"
#include "scan/status_run.h"
#include "support/recording_window.h"
#include "ui/status_list_model.h"

namespace {

// Keeps the batches as the run sends them, and nothing else.
class BatchWindow : public bq::testing::RecordingWindow {
 public:
  std::vector<bq::StatusRows> batches;
  void AppendStatusRows(bq::StatusRows rows) override { batches.push_back(std::move(rows)); }
};

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform, asked for on the command line that Qt reads, so that the
  // bench needs no display and leaves the environment as it found it.
  char platformOption[] = "-platform";
  char offscreen[] = "offscreen";
  std::vector<char*> qtArguments(argv, argv + argc);
  qtArguments.insert(qtArguments.begin() + 1, {platformOption, offscreen});
  int qtArgc = static_cast<int>(qtArguments.size());
  qtArguments.push_back(nullptr);
  QApplication app(qtArgc, qtArguments.data());
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE DESTINATION\n", argv[0]);
    return 2;
  }
  bq::PosixFileSystem fs;
  BatchWindow window;
  bq::RunState state;
  state.SyncMethod = bq::SyncMethodKind::kMasterSync;
  state.SourcePath = argv[1];
  state.DestinationPath = argv[2];
  window.SetDirPaths(argv[1], argv[2]);
  state.Busy = true;

  QElapsedTimer timer;
  timer.start();
  bq::StatusRun(fs, window, state).MutualThingsforProjectsOrSingle();
  const double runSeconds = timer.nsecsElapsed() / 1e9;

  bq::StatusListModel model;
  QTreeView view;
  view.setModel(&model);
  view.setRootIsDecorated(false);
  view.setUniformRowHeights(true);
  view.resize(350, 299);
  view.show();
  QCoreApplication::processEvents();

  size_t rows = 0;
  double longestBatch = 0, appendSeconds = 0;
  timer.restart();
  for (bq::StatusRows& batch : window.batches) {
    QElapsedTimer one;
    one.start();
    rows += batch.size();
    model.Append(std::move(batch));
    appendSeconds += one.nsecsElapsed() / 1e9;
    QCoreApplication::processEvents();
    longestBatch = std::max(longestBatch, one.nsecsElapsed() / 1e9);
  }
  // The held rows show once no batch came for a moment, as at the end of a run.
  while (model.rowCount() < static_cast<int>(rows))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  view.scrollToBottom();
  view.repaint();
  QCoreApplication::processEvents();
  const double fillSeconds = timer.nsecsElapsed() / 1e9;

  std::printf("rows %zu in %zu batches\n", rows, window.batches.size());
  std::printf("status run   %8.3f s\n", runSeconds);
  std::printf("list filled  %8.3f s   fill/run %5.3f (target <= 0.100)\n", fillSeconds,
              fillSeconds / runSeconds);
  std::printf("of which the model's appends %.3f s\n", appendSeconds);
  std::printf("longest batch held the event loop %.1f ms\n", longestBatch * 1000);
  return 0;
}
