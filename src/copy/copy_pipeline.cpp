#include "copy/copy_pipeline.h"

#include <algorithm>
#include <utility>

namespace bq {

size_t CopyPipeline::MostHeld(int threads) {
  // Enough that the workers, woken in batches and each in a directory of its own, stay
  // ahead of the turns even when the turns are quick. A result holds nothing open (the
  // descriptors counted for it in BoundsFor leave room for the thread that makes
  // directories ahead).
  return static_cast<size_t>(std::clamp(64 * threads, 1, 2048));
}

PipelineBounds CopyPipeline::BoundsFor(int threads, int64_t spareDescriptors, int64_t freeBytes) {
  PipelineBounds bounds{std::max(threads, 0), MostHeld(threads), kMostBytesInFlight};
  if (freeBytes >= 0)
    bounds.mostBytes = std::min(bounds.mostBytes, freeBytes / 2);
  if (spareDescriptors >= 0) {
    // A worker holds four at work (source, directory, copy, its part of the journal); a
    // copy held, two.
    const int64_t share = spareDescriptors / 2;
    bounds.threads = static_cast<int>(std::clamp<int64_t>(share / 8, 0, bounds.threads));
    bounds.mostHeld = static_cast<size_t>(std::clamp<int64_t>(
        (share - 4 * int64_t{bounds.threads}) / 2, 0, static_cast<int64_t>(bounds.mostHeld)));
    if (bounds.mostHeld == 0)
      bounds.threads = 0;
  }
  return bounds;
}

CopyPipeline::CopyPipeline(std::vector<PipelineJob> jobs, Prepare prepare, PipelineBounds bounds,
                           MakeDirectories makeDirectories)
    : jobs_(std::move(jobs)),
      prepare_(std::move(prepare)),
      mostHeld_(std::max<size_t>(bounds.mostHeld, 1)),
      mostBytes_(bounds.mostBytes),
      states_(jobs_.size(), JobState::kQueued),
      workersIn_(jobs_.empty() ? 0 : size_t{jobs_.back().group} + 1),
      makeDirectories_(std::move(makeDirectories)),
      groupStates_(workersIn_.size(), GroupState::kClaimed),
      groupDirectories_(workersIn_.size()),
      outcomes_(jobs_.size()) {
  const size_t count = std::min(static_cast<size_t>(std::max(bounds.threads, 0)), jobs_.size());
  if (makeDirectories_ && count > 0) {
    groupFirst_.assign(workersIn_.size(), jobs_.size());
    for (size_t k = jobs_.size(); k-- > 0;)
      groupFirst_[jobs_[k].group] = k;
    std::fill(groupStates_.begin(), groupStates_.end(), GroupState::kUnmade);
    maker_ = std::thread([this] { MakeAhead(); });
  }
  workers_.reserve(count);
  for (size_t t = 0; t < count; ++t)
    workers_.emplace_back([this] { Work(); });
}

bool CopyPipeline::MakerMayGo(size_t g) const {
  return !holding_ && groupFirst_[g] < next_ + kMakeReach &&
         (inFlight_ == 0 || inFlight_ + kDirectoryBytes <= mostBytes_);
}

void CopyPipeline::MakeAhead() {
  std::unique_lock lock(mutex_);
  for (; makerGroup_ < groupStates_.size(); ++makerGroup_) {
    const size_t g = makerGroup_;
    while (!stopping_ && groupStates_[g] == GroupState::kUnmade && !MakerMayGo(g)) {
      makerWaits_ = true;
      makerRoom_.wait(lock);
      makerWaits_ = false;
    }
    if (stopping_)
      return;
    // A job reached it first, and makes what it needs itself.
    if (groupStates_[g] != GroupState::kUnmade || groupFirst_[g] >= jobs_.size())
      continue;
    groupStates_[g] = GroupState::kMaking;
    lock.unlock();
    std::vector<std::string> made = makeDirectories_(jobs_[groupFirst_[g]]);
    lock.lock();
    inFlight_ += kDirectoryBytes * static_cast<int64_t>(made.size());
    groupDirectories_[g] = std::move(made);
    groupStates_[g] = GroupState::kMade;
    made_.notify_all();
  }
}

int64_t CopyPipeline::Claim(uint32_t g) {
  if (groupStates_[g] == GroupState::kClaimed)
    return 0;
  const bool made = groupStates_[g] == GroupState::kMade;
  groupStates_[g] = GroupState::kClaimed;
  return made ? static_cast<int64_t>(groupDirectories_[g].size()) : 0;
}

void CopyPipeline::Keep(uint32_t g) {
  inFlight_ -= kDirectoryBytes * static_cast<int64_t>(groupDirectories_[g].size());
  groupDirectories_[g].clear();
}

CopyPipeline::~CopyPipeline() {
  Stop();
}

size_t CopyPipeline::Pick(size_t last) const {
  if (last != kNone && last + 1 < jobs_.size() && jobs_[last + 1].group == jobs_[last].group &&
      states_[last + 1] == JobState::kQueued) {
    return last + 1;
  }
  const size_t end = std::min(jobs_.size(), next_ + kReach);
  for (size_t k = next_; k < end; ++k) {
    const uint32_t g = jobs_[k].group;
    if (states_[k] == JobState::kQueued && workersIn_[g] == 0 &&
        groupStates_[g] != GroupState::kMaking) {
      return k;
    }
  }
  return next_;
}

void CopyPipeline::Work() {
  std::unique_lock lock(mutex_);
  size_t last = kNone;
  for (;;) {
    while (next_ < jobs_.size() && states_[next_] != JobState::kQueued)
      ++next_;
    if (stopping_ || next_ >= jobs_.size())
      return;
    if (makerWaits_ && MakerMayGo(makerGroup_))
      makerRoom_.notify_one();
    const size_t k = Pick(last);
    const PipelineJob& job = jobs_[k];
    if (groupStates_[job.group] == GroupState::kMaking) {
      made_.wait(lock);  // a directory of its is being made: the job waits for it
      continue;
    }
    if (holding_ || held_ >= mostHeld_ || (inFlight_ > 0 && inFlight_ + job.bytes > mostBytes_)) {
      ++waitingWorkers_;
      room_.wait(lock);
      --waitingWorkers_;
      continue;
    }
    if (k == next_)
      ++next_;
    states_[k] = JobState::kInHand;
    ++held_;
    inFlight_ += job.bytes;
    ++workersIn_[job.group];
    PipelineWork work{stopping_};
    const GroupState before = groupStates_[job.group];
    work.directoriesMadeAhead = Claim(job.group);
    lock.unlock();
    std::unique_ptr<RowOutcome> outcome = prepare_(job, work);
    lock.lock();
    --workersIn_[job.group];
    if (before != GroupState::kClaimed) {
      if (work.directoriesReported)
        Keep(job.group);
      else
        groupStates_[job.group] = before;
    }
    last = k;
    // Before the result is ready: the taker, once it has it, may rely on the hold.
    if (work.holdBack)
      holding_ = true;
    if (states_[k] == JobState::kAbandoned) {
      Release(k);
      continue;
    }
    outcomes_[k] = std::move(outcome);
    states_[k] = JobState::kReady;
    // Only the job the taker waits for wakes it: a wake per result costs the copy's own
    // thread more than the turn it waits for.
    if (takerWaits_ && k == takerJob_)
      ready_.notify_one();
  }
}

void CopyPipeline::Release(size_t k) {
  states_[k] = JobState::kGone;
  --held_;
  inFlight_ -= jobs_[k].bytes;
  // Woken in a batch once half the room is free, not one by one: a wake per file costs
  // the copy's own thread more than the metadata calls the workers spare it.
  if (waitingWorkers_ > 0 && held_ <= mostHeld_ / 2 && inFlight_ <= mostBytes_ / 2)
    room_.notify_all();
  if (makerWaits_ && MakerMayGo(makerGroup_))
    makerRoom_.notify_one();
}

void CopyPipeline::PassOver(size_t k) {
  switch (states_[k]) {
    case JobState::kQueued:
      states_[k] = JobState::kGone;
      break;
    case JobState::kInHand:
      states_[k] = JobState::kAbandoned;  // its worker discards it
      break;
    case JobState::kReady:
      outcomes_[k].reset();
      Release(k);
      break;
    case JobState::kGone:
    case JobState::kAbandoned:
      break;
  }
}

std::unique_ptr<RowOutcome> CopyPipeline::Take(size_t row, int64_t* directoriesMadeAhead) {
  std::unique_ptr<RowOutcome> taken;
  {
    std::unique_lock lock(mutex_);
    while (cursor_ < jobs_.size() && jobs_[cursor_].row < row)
      PassOver(cursor_++);
    if (cursor_ < jobs_.size() && jobs_[cursor_].row == row) {
      const size_t k = cursor_++;
      takerWaits_ = true;
      takerJob_ = k;
      ready_.wait(lock, [&] { return states_[k] != JobState::kInHand; });
      takerWaits_ = false;
      if (states_[k] == JobState::kReady) {
        taken = std::move(outcomes_[k]);
        Release(k);
      } else {
        states_[k] = JobState::kGone;  // not started: the caller copies it now
      }
      // After its worker, which may have left the group's directories to the next, and
      // once the job is no worker's to start: the wait lets go of the lock.
      const uint32_t g = jobs_[k].group;
      made_.wait(lock, [&] { return groupStates_[g] != GroupState::kMaking; });
      const GroupState before = groupStates_[g];
      const int64_t made = Claim(g);
      if (before != GroupState::kClaimed)
        Keep(g);  // the row is the caller's now, done or to do
      if (directoriesMadeAhead != nullptr)
        *directoriesMadeAhead += made;
    }
  }
  return taken;
}

void CopyPipeline::Resume() {
  {
    std::lock_guard lock(mutex_);
    if (!holding_)
      return;
    holding_ = false;
  }
  room_.notify_all();
  makerRoom_.notify_one();
}

void CopyPipeline::HoldBack() {
  std::lock_guard lock(mutex_);
  holding_ = true;
}

void CopyPipeline::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  makerRoom_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable())
      worker.join();
  }
  workers_.clear();
  if (maker_.joinable())
    maker_.join();
}

std::vector<std::pair<size_t, RowOutcome>> CopyPipeline::TakeRest() {
  Stop();
  std::vector<std::pair<size_t, RowOutcome>> rest;
  std::lock_guard lock(mutex_);
  for (; cursor_ < jobs_.size(); ++cursor_) {
    if (states_[cursor_] == JobState::kReady) {
      if (const std::unique_ptr<RowOutcome> outcome = std::move(outcomes_[cursor_]))
        rest.emplace_back(jobs_[cursor_].row, std::move(*outcome));
      Release(cursor_);
    } else {
      states_[cursor_] = JobState::kGone;
    }
  }
  return rest;
}

std::vector<std::string> CopyPipeline::TakeUnclaimedDirectories() {
  Stop();
  std::vector<std::string> unclaimed;
  std::lock_guard lock(mutex_);
  for (size_t g = groupDirectories_.size(); g-- > 0;) {
    std::vector<std::string>& made = groupDirectories_[g];
    unclaimed.insert(unclaimed.end(), made.rbegin(), made.rend());
    made.clear();
  }
  return unclaimed;
}

}  // namespace bq
