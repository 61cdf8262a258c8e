#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bq {

// A fixed set of threads that run posted tasks, the latest first (so a tree walk goes
// deep before it goes wide and keeps few directories waiting). A task is called with
// true to do its work, or with false when the pool drops it (Cancel, or the destructor,
// which joins the threads first), so that it can still account for itself.
class WorkPool {
 public:
  explicit WorkPool(int threads);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  using Task = std::function<void(bool run)>;

  void Post(Task task);
  // Queued tasks are dropped from now on; running ones finish.
  void Cancel();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable work_;
  std::vector<Task> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Counts the tasks of one job that are still to run, so that a thread can wait for the
// job without waiting for the whole pool.
class TaskCount {
 public:
  void Add(int64_t tasks = 1);
  // Called once by every task counted, also by one the pool dropped.
  void Done();
  // Waits until every task counted is done or `timeout` passed; true when done.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  int64_t open_ = 0;
};

}  // namespace bq
