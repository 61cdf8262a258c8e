#pragma once

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "posix/posix_file_system.h"
#include "scan/status_run.h"
#include "support/fault_file_system.h"
#include "support/printing.h"
#include "support/recording_window.h"
#include "support/tree_builder.h"

namespace bq::testing {

// A source and a destination directory in a fresh temporary directory, with the core's
// ports wired as a status run started from the directory page sees them.
struct RunFixture {
  QTemporaryDir dir;
  std::string source = dir.path().toStdString() + "/src";
  std::string destination = dir.path().toStdString() + "/dst";
  PosixFileSystem posix;
  FaultFileSystem fs{&posix};
  RecordingWindow window;
  RunState state;

  RunFixture(const std::string& sourceSpec = "", const std::string& destinationSpec = "") {
    BuildTree(source, sourceSpec);
    BuildTree(destination, destinationSpec);
  }

  // Sets what the directory page's Next sets before its status run.
  void Prepare(SyncMethodKind method, const std::string& sourcePath,
               const std::string& destinationPath) {
    state.SyncMethod = method;
    state.SourcePath = sourcePath;
    state.DestinationPath = destinationPath;
    window.SetDirPaths(sourcePath, destinationPath);
    state.AbortRequested = false;
    state.Busy = true;
  }
  void Prepare(SyncMethodKind method) { Prepare(method, source, destination); }

  // Starts a run the way the directory page's Next does.
  void Run(SyncMethodKind method, const std::string& sourcePath,
           const std::string& destinationPath) {
    Prepare(method, sourcePath, destinationPath);
    StatusRun(fs, window, state).MutualThingsforProjectsOrSingle();
  }
  void Run(SyncMethodKind method) { Run(method, source, destination); }

  // The status list as "caption|status|size" lines, header rows as their caption alone,
  // with the two directories shown as SRC and DST.
  std::vector<std::string> Rows() const {
    std::vector<std::string> lines;
    for (const StatusRow& row : state.StatusList) {
      std::string caption = row.Caption;
      for (auto [path, name] : {std::pair{destination, "DST"}, std::pair{source, "SRC"}}) {
        const size_t at = caption.find(path);
        if (at != std::string::npos)
          caption.replace(at, path.size(), name);
      }
      if (row.IsHeader()) {
        lines.push_back(caption);
      } else {
        lines.push_back(caption + "|" + std::string(StatusWordText(row.Status)) + "|" +
                        std::to_string(row.Size));
      }
    }
    return lines;
  }
};

}  // namespace bq::testing
