#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "projects/project_tree.h"
#include "runs/project_run.h"

namespace bq {

// ScanProject: the worker thread of a project run. Start begins it at once; it runs
// RunScan (EntireProject, then the abort clean-up when AbortRequested is set) and then
// its completion handler, on the worker, as its very last act however RunScan ended.
// The handler is where the owner hands the end of the run to its user-interface
// thread, which then calls Join to free the thread.
//
// Start, Join, Started and the destructor belong to one thread (the user-interface
// thread). The destructor joins: the worker must not then be waiting for that thread.
class ScanProject {
 public:
  explicit ScanProject(ProjectRun& run) : run_(run) {}
  ScanProject(const ScanProject&) = delete;
  ScanProject& operator=(const ScanProject&) = delete;
  ~ScanProject() { Join(); }

  // Starts the run of `selected`, which must stay unchanged until Join has returned.
  // False, and nothing starts, while a worker of an earlier Start is not joined yet.
  bool Start(const ProjectNode* selected, std::function<void()> scanProjectTerminate);
  // Waits for the worker to end and frees it; returns at once when there is none.
  void Join();
  // A worker was started and not joined yet.
  bool Started() const { return worker_.joinable(); }
  // The worker has run its completion handler (or is about to return); any thread.
  bool Finished() const { return finished_; }

 private:
  void RunScan(const ProjectNode* selected);

  ProjectRun& run_;
  std::thread worker_;
  std::atomic<bool> finished_{true};
};

}  // namespace bq
