#include "memory/pair_memories.h"

#include <cerrno>

#include "core/pair_cursor.h"

namespace bq {

PendingMemory::PendingMemory(size_t pairIndex, MemoryKey key, LoadedMemory loaded)
    : pairIndex_(pairIndex),
      key_(std::move(key)),
      state_(loaded.state),
      trusted_(loaded.state == MemoryState::kTrusted),
      undoneMark_(loaded.undoneMark),
      old_(std::move(loaded.memory)) {
  alike_.Reserve(loaded.bytes);
}

std::string PendingMemory::RowKey(std::string_view sourceRel, std::string_view destinationRel) {
  std::string key;
  key.reserve(sourceRel.size() + destinationRel.size() + 1);
  key.append(sourceRel);
  // A path cannot contain a zero byte, so different pairs of paths never give the same key.
  key.push_back('\0');
  key.append(destinationRel);
  return key;
}

void PendingMemory::AddRowOutcome(const std::string& sourceRel, const std::string& destinationRel,
                                  std::optional<SideValues> alike) {
  outcomes_.push_back({sourceRel, destinationRel, alike, false, std::nullopt});
}

void PendingMemory::KeepOutsideRun(const std::function<bool(std::string_view name)>& inRun) {
  outsideRun_.clear();
  for (size_t i = 0; i < old_.Size(); ++i) {
    const std::string_view rel = old_.SourceRel(i);
    const size_t slash = rel.rfind('/');
    if (!inRun(slash == std::string_view::npos ? rel : rel.substr(slash + 1)))
      outsideRun_.push_back(i);
  }
}

void PendingMemory::MarkDone(const std::string& sourceRel, const std::string& destinationRel) {
  // Only a Finish marks rows done: a status run that ends without one never needs the
  // rows found by their paths.
  for (; rowsIndexed_ < outcomes_.size(); ++rowsIndexed_) {
    const Outcome& outcome = outcomes_[rowsIndexed_];
    // Where two outcomes have the same paths, emplace keeps the first, and that one gets marked.
    outcomeOfRow_.emplace(RowKey(outcome.sourceRel, outcome.destinationRel), rowsIndexed_);
  }
  const auto found = outcomeOfRow_.find(RowKey(sourceRel, destinationRel));
  if (found != outcomeOfRow_.end())
    outcomes_[found->second].done = true;
}

std::string PendingMemory::Compose() {
  // The files alike are most of a large memory: the rows' records follow them in an
  // encoder of their own rather than in a copy of them.
  MemoryEncoder out = alike_.Continuation();
  // A memory set aside is kept as it was for the rows of its files; one that was not
  // trusted is not carried on at all.
  const bool keepOld = state_ == MemoryState::kTrusted;
  std::vector<bool> carried(keepOld ? old_.Size() : 0, false);
  auto carry = [&](size_t index) {
    if (index == PairMemory::kNone || carried[index])
      return index != PairMemory::kNone;
    carried[index] = true;
    out.Add(old_.SourceRel(index), old_.DestinationRel(index), old_.Source(index),
            old_.Destination(index));
    return true;
  };
  if (keepOld) {
    for (const size_t index : outsideRun_)
      carry(index);
  }
  for (const Outcome& outcome : outcomes_) {
    if (outcome.done) {
      if (outcome.alike)
        out.Add(outcome.sourceRel, outcome.destinationRel, *outcome.alike, *outcome.alike);
      continue;
    }
    bool kept = false;
    if (keepOld) {
      kept = carry(old_.FindBySource(outcome.sourceRel));
      kept = carry(old_.FindByDestination(outcome.destinationRel)) || kept;
    }
    if (!kept && outcome.seen) {
      out.Add(outcome.sourceRel, outcome.destinationRel, outcome.seen->source,
              outcome.seen->destination);
    }
  }
  return alike_.Finish(key_, out);
}

bool PairMemories::Claim(const MemoryKey& key) {
  claimed_.reset();
  claimedPath_ = PairLockPath(dataDir_, key);
  for (const auto& pending : pending_) {
    if (PairLockPath(dataDir_, pending->Key()) == claimedPath_) {
      claimed_ = pending->TakeLock();
      if (claimed_ != nullptr)
        return true;
    }
  }
  const FsStatus status = LockPair(fs_, dataDir_, key, &claimed_);
  return status.ok() || status.error() != EWOULDBLOCK;
}

void PairMemories::ReadAhead(const MemoryKey& key) {
  if (ahead_.valid())
    ahead_.wait();
  aheadKey_ = key;
  // The thread works on its own copy of `key`. The destructor of a std::async future waits for its
  // thread, and `dataDir_`, declared before `ahead_`, outlives that wait.
  ahead_ = std::async(std::launch::async, [this, key] {
    LoadedMemory loaded = LoadMemory(fs_, dataDir_, key);
    loaded.memory.IndexAhead();
    return loaded;
  });
}

LoadedMemory PairMemories::Load(const MemoryKey& key) {
  if (ahead_.valid()) {
    // get() waits for the thread and empties `ahead_`: a memory read for another key is dropped,
    // and the right one is read below.
    LoadedMemory loaded = ahead_.get();
    if (aheadKey_ == key)
      return loaded;
  }
  return LoadMemory(fs_, dataDir_, key);
}

PendingMemory& PairMemories::BeginPair(size_t pairIndex, const MemoryKey& key) {
  if (pairIndex == 0)
    pending_.clear();
  pending_.push_back(std::make_unique<PendingMemory>(pairIndex, key, Load(key)));
  if (claimedPath_ == PairLockPath(dataDir_, key))
    pending_.back()->Hold(std::move(claimed_));
  claimed_.reset();
  return *pending_.back();
}

PendingMemory* PairMemories::Pending(size_t pairIndex) const {
  for (const auto& pending : pending_) {
    if (pending->PairIndex() == pairIndex)
      return pending.get();
  }
  return nullptr;
}

bool PairMemories::Save(PendingMemory& pending) {
  if (!SaveMemory(fs_, dataDir_, pending.Key(), pending.Compose()).ok())
    return false;
  // Only the mark this memory was read with: one an undo made since stays for the next
  // run, as the rows stored here were listed before that undo.
  if (pending.UndoneMark() && RemoveUndoneMark(fs_, dataDir_, pending.Key()).ok())
    pending.ClearUndoneMark();
  return true;
}

int PairMemories::AfterFinish(const StatusRows& rows, const std::vector<bool>& done,
                              bool wholeProject) {
  ForEachPair(rows, wholeProject, [&](const PairRows& pair) {
    // Loose rows before a project's first header belong to no pair the status runs
    // remembered.
    PendingMemory* pending = pair.loose ? nullptr : Pending(pair.index);
    if (pending == nullptr)
      return true;
    for (size_t i = pair.first; i < pair.end && i < done.size(); ++i) {
      if (done[i] && !rows[i].IsHeader())
        pending->MarkDone(rows[i].SourceRelative(), rows[i].DestinationRelative());
    }
    return true;
  });
  int failed = 0;
  for (const auto& pending : pending_) {
    if (!Save(*pending))
      ++failed;
  }
  pending_.clear();
  return failed;
}

}  // namespace bq
