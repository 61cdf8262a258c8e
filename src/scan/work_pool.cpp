/*
 * Worker threads take tasks from the back of one mutex-guarded vector and call them with the lock
 * released, so a running task may itself post more. Shutdown wakes and joins the workers, then
 * drops what is still queued. A separate counter lets a thread wait for one job.
 */
#include "scan/work_pool.h"

#include <utility>

namespace bq {

WorkPool::WorkPool(int threads) {
  threads_.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i)
    threads_.emplace_back([this] { Run(); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
  Cancel();
}

void WorkPool::Post(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  work_.notify_one();
}

void WorkPool::Cancel() {
  std::vector<Task> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(tasks_);
  }
  // Outside the lock: a dropped task may post others, which go the same way.
  while (!dropped.empty()) {
    for (Task& task : dropped)
      task(false);
    dropped.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(tasks_);
  }
}

void WorkPool::Run() {
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      work_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Stopping wins over queued tasks: they stay in the vector for the destructor's Cancel to
      // call with false.
      if (stopping_)
        return;
      task = std::move(tasks_.back());
      tasks_.pop_back();
    }
    task(true);
  }
}

void TaskCount::Add(int64_t tasks) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ += tasks;
}

void TaskCount::Done() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A task that posts others has to Add them before its own Done, or the count touches zero early
  // and wakes the waiter.
  if (--open_ == 0)
    done_.notify_all();
}

bool TaskCount::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return done_.wait_for(lock, timeout, [this] { return open_ == 0; });
}

}  // namespace bq
