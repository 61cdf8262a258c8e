#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "copy/row_outcome.h"

namespace bq {

// One file a copy will probably copy: its row, its size as the scan saw it (what it
// puts in flight), a word of the caller's (which pair's roots it uses) and its group:
// consecutive jobs that write in one directory share one, so that a worker can keep to
// a directory of its own (the kernel changes a directory for one caller at a time).
struct PipelineJob {
  size_t row = 0;
  int64_t bytes = 0;
  uint32_t tag = 0;
  uint32_t group = 0;
};

// How far a pipeline may run ahead: its workers, the prepared copies not yet taken
// (each holds descriptors) and the bytes among them (one file alone may exceed it).
struct PipelineBounds {
  int threads = 1;
  size_t mostHeld = 1;
  int64_t mostBytes = 0;
};

// What a worker's job is told while it runs: whether the pipeline is stopping (a job
// should then start nothing new of its own), and where it asks the pipeline to hold back.
struct PipelineWork {
  const std::atomic<bool>& stopping;
  // How many directories were made ahead for this job's group (the first of its jobs to
  // start is told). Set `directoriesReported` where the job's result reports them (it
  // named a file there); otherwise another job of the group reports them, or they go.
  int64_t directoriesMadeAhead = 0;
  bool directoriesReported = false;
  // Set by the job to stop the workers from starting new jobs once this one is done,
  // until the taker calls Resume: a failure that the row's turn must answer first.
  bool holdBack = false;
};

// Runs the jobs of the rows ahead of the copy's turn on a pool of worker threads, within
// its PipelineBounds. A worker goes on with the next job of its group; otherwise it starts
// the first job of a group no worker is in, near the first job not yet started, or else
// that first job itself: a group's jobs start in row order, and a large group is shared.
// The copy's own thread takes each row's RowOutcome at its turn; what the user sees and
// answers stays there. A result not taken is dropped when the pipeline is destroyed;
// Stop keeps those already made for Take and TakeRest.
//
// `jobs` are in increasing row order. `prepare` runs on the workers, several at once;
// it must be thread-safe and may return nullptr (it did nothing: the turn's row). Take, Resume,
// Stop and TakeRest are for one thread, the one that made the pipeline.
//
// Given `makeDirectories`, a thread of its own makes each group's directories ahead of
// the workers, in group order and within the same bounds (each directory counts as a
// page in flight), so that workers seldom meet in a parent's lock. It returns the
// directories it made, outermost first. The count reaches the group's first job that a
// worker starts or the taker takes; the directories of a group that none reached are
// the caller's to remove (TakeUnclaimedDirectories).
class CopyPipeline {
 public:
  using Prepare = std::function<std::unique_ptr<RowOutcome>(const PipelineJob&, PipelineWork&)>;
  using MakeDirectories = std::function<std::vector<std::string>(const PipelineJob& first)>;

  static constexpr int64_t kMostBytesInFlight = int64_t{256} << 20;
  static size_t MostHeld(int threads);
  // The bounds for `threads` workers where the process may open `spareDescriptors` more
  // (-1: no known bound) and the sides written have `freeBytes` free (the least of them;
  // -1: unknown): half of each, so that the pipeline never takes what the row at its turn
  // needs. No workers (threads 0) where even one would not fit.
  static PipelineBounds BoundsFor(int threads, int64_t spareDescriptors, int64_t freeBytes);

  CopyPipeline(std::vector<PipelineJob> jobs, Prepare prepare, PipelineBounds bounds,
               MakeDirectories makeDirectories = {});
  ~CopyPipeline();
  CopyPipeline(const CopyPipeline&) = delete;
  CopyPipeline& operator=(const CopyPipeline&) = delete;

  // The result of `row`, waiting while a worker has it in hand; nullptr when the row has
  // no job, or when no worker had started it or made nothing of it (it is then the
  // caller's to do, at once).
  // Rows must come in increasing order; results of rows passed over are discarded.
  // Adds to *directoriesMadeAhead the directories made ahead for the row's group that no
  // job started by a worker reported.
  std::unique_ptr<RowOutcome> Take(size_t row, int64_t* directoriesMadeAhead = nullptr);

  // Lets the workers start new jobs again after a job asked to hold back, or after
  // HoldBack.
  void Resume();
  // Keeps the workers from starting new jobs until Resume; jobs in hand go on.
  void HoldBack();

  // Stops the workers and waits for them: no job starts after it. Results already made
  // stay for Take and TakeRest. Idempotent.
  void Stop();
  bool Stopped() const { return stopping_; }
  // After Stop: the results not yet taken, by row, in row order.
  std::vector<std::pair<size_t, RowOutcome>> TakeRest();
  // After Stop: the directories made ahead for groups that no job reached, the last
  // made first.
  std::vector<std::string> TakeUnclaimedDirectories();

 private:
  enum class JobState : uint8_t { kQueued, kInHand, kReady, kGone, kAbandoned };
  // A group's directories: not made ahead (yet), being made, made and not yet reported,
  // or reached by a job (reported, or left to that job).
  enum class GroupState : uint8_t { kUnmade, kMaking, kMade, kClaimed };

  void Work();
  // The job a worker starts next, after `last` (kNone: none yet); the first job not yet
  // started (next_) must be queued.
  size_t Pick(size_t last) const;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  // How far past the first job not yet started a worker looks for a group of its own.
  static constexpr size_t kReach = 256;
  // How far past it directories are made ahead, and what each is taken to cost.
  static constexpr size_t kMakeReach = 4096;
  static constexpr int64_t kDirectoryBytes = 4096;
  void MakeAhead();
  // The count of group `g`'s directories made ahead, for the job that reaches it first,
  // which then keeps them (Keep) or leaves them to the next by putting back the state
  // the group had.
  int64_t Claim(uint32_t g);
  void Keep(uint32_t g);
  bool MakerMayGo(size_t g) const;
  // Drops job `k` the caller will not take.
  void PassOver(size_t k);
  void Release(size_t k);

  const std::vector<PipelineJob> jobs_;
  const Prepare prepare_;
  const size_t mostHeld_;
  const int64_t mostBytes_;

  std::mutex mutex_;
  std::condition_variable room_;   // workers wait here for a job or for room
  std::condition_variable ready_;  // the taker waits here for a copy in hand
  std::vector<JobState> states_;
  std::vector<uint16_t> workersIn_;  // by group
  const MakeDirectories makeDirectories_;
  std::vector<size_t> groupFirst_;  // each group's first job
  std::vector<GroupState> groupStates_;
  std::vector<std::vector<std::string>> groupDirectories_;
  std::condition_variable made_;       // a group's directories were made
  std::condition_variable makerRoom_;  // the maker waits here for the workers to come on
  bool makerWaits_ = false;
  size_t makerGroup_ = 0;  // the group the maker makes or waits to make
  std::thread maker_;
  std::vector<std::unique_ptr<RowOutcome>> outcomes_;
  size_t next_ = 0;    // the first job a worker may start
  size_t cursor_ = 0;  // the first job not yet taken nor passed over
  size_t held_ = 0;    // jobs in hand or ready
  int64_t inFlight_ = 0;
  std::atomic<bool> stopping_{false};
  bool holding_ = false;
  bool takerWaits_ = false;
  size_t takerJob_ = 0;  // the job it waits for
  int waitingWorkers_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace bq
