/*
 * Puts a project run on a worker thread: Start launches it with the selected node, the worker runs
 * it through the borrowed ProjectRun and ends in the handler, and Join must free the thread before
 * Start accepts another.
 */
#include "runs/scan_project.h"

#include <utility>

namespace bq {

bool ScanProject::Start(const ProjectNode* selected, std::function<void()> scanProjectTerminate) {
  if (worker_.joinable())
    return false;
  // Cleared before the thread exists: done later, it could overwrite the true that a quick worker
  // had already stored.
  finished_ = false;
  worker_ = std::thread([this, selected, terminate = std::move(scanProjectTerminate)] {
    // However RunScan ends, the window must get its completion handler.
    struct Completion {
      const std::function<void()>& handler;
      std::atomic<bool>& finished;
      ~Completion() {
        if (handler)
          handler();
        finished = true;
      }
    } completion{terminate, finished_};
    RunScan(selected);
  });
  return true;
}

void ScanProject::RunScan(const ProjectNode* selected) {
  run_.EntireProject(selected);
  run_.CleanUpAfterAbort();
}

void ScanProject::Join() {
  if (worker_.joinable())
    worker_.join();
}

}  // namespace bq
