#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/file_system.h"
#include "core/status_row.h"
#include "memory/memory_format.h"
#include "memory/memory_rules.h"
#include "memory/memory_store.h"
#include "memory/pair_memory.h"

namespace bq {

// The memory of one pair between its status run and the Finish after it: the memory
// read (when trusted), the files found alike, and what each row leaves behind once done.
class PendingMemory {
 public:
  PendingMemory(size_t pairIndex, MemoryKey key, LoadedMemory loaded);

  size_t PairIndex() const { return pairIndex_; }
  const MemoryKey& Key() const { return key_; }
  MemoryState State() const { return state_; }
  // Whether an undo's mark was beside the memory read: the save of this one takes it away.
  bool UndoneMark() const { return undoneMark_; }
  void ClearUndoneMark() { undoneMark_ = false; }
  // The memory the comparison may go by, or null: none trusted, or set aside.
  PairMemory* Trusted() { return trusted_ ? &old_ : nullptr; }
  // Sets the memory aside for this run (the empty-side guard): no row is derived from
  // it, and what it holds is kept for the next run.
  void Distrust() { trusted_ = false; }
  size_t RememberedCount() const { return old_.Size(); }
  // Keeps the records of the files this run's masks leave out, whatever the run finds:
  // it saw nothing of them. `inRun` tells from a file's base name (as the source stores
  // it) whether the masks let it in. Call before the comparison, once.
  void KeepOutsideRun(const std::function<bool(std::string_view name)>& inRun);
  // The records of files this run's masks let in: all of them unless KeepOutsideRun.
  size_t RememberedInRun() const { return old_.Size() - outsideRun_.size(); }

  // A file or link alike on both sides now.
  void AddAlike(std::string_view sourceRel, std::string_view destinationRel, SideValues source,
                SideValues destination) {
    alike_.Add(sourceRel, destinationRel, source, destination);
  }
  // What the row of these paths leaves on both sides once carried out: `alike` the
  // values both sides then hold, or nullopt for a row that removes the file (or makes
  // nothing alike). A row never carried out keeps what the memory held of its paths.
  void AddRowOutcome(const std::string& sourceRel, const std::string& destinationRel,
                     std::optional<SideValues> alike);
  // What both sides of the row just added held as listed, for a file on both sides: a
  // row not carried out whose file the memory held nothing of is remembered so, each
  // side's change since then judged by it, as a row of a trusted memory keeps its record.
  void NoteSeen(SideValues source, SideValues destination) {
    outcomes_.back().seen = RememberedPair{source, destination};
  }
  // Notes that the row of these paths was carried out.
  void MarkDone(const std::string& sourceRel, const std::string& destinationRel);
  // The memory to store now, as its file's bytes: the files alike, the rows done, and the
  // memory's records of the rows not done.
  std::string Compose();

  // The pair's lock (LockPair), held while this memory lives: until it is stored after
  // a Finish, or the list it belongs to is forgotten.
  void Hold(std::unique_ptr<FileLock> lock) { lock_ = std::move(lock); }
  std::unique_ptr<FileLock> TakeLock() { return std::move(lock_); }

 private:
  struct Outcome {
    std::string sourceRel;
    std::string destinationRel;
    std::optional<SideValues> alike;
    bool done = false;
    std::optional<RememberedPair> seen;
  };
  static std::string RowKey(std::string_view sourceRel, std::string_view destinationRel);

  size_t pairIndex_;
  MemoryKey key_;
  MemoryState state_;
  bool trusted_;
  bool undoneMark_;
  PairMemory old_;
  MemoryEncoder alike_;
  std::vector<Outcome> outcomes_;
  std::vector<size_t> outsideRun_;                        // the records KeepOutsideRun keeps
  std::unordered_map<std::string, size_t> outcomeOfRow_;  // of the first rowsIndexed_ rows
  size_t rowsIndexed_ = 0;
  std::unique_ptr<FileLock> lock_;
};

// The memories of the pairs of the latest status list (one pair, or each full
// synchronise pair of a project), from their status runs to the Finish after them.
// Reads and writes through `fs` in `dataDir` (the program's data directory). Used by
// the thread that holds Busy; borrows `fs`.
class PairMemories {
 public:
  PairMemories(FileSystem& fs, std::string dataDir) : fs_(fs), dataDir_(std::move(dataDir)) {}

  // Takes the lock of the pair `key` names for the status run about to start, so that no
  // other run of the pair, in any process, reads or stores its memory meanwhile; the
  // next BeginPair of the same key keeps it until that memory is stored after a Finish,
  // or the list is forgotten. A lock this object holds for a pending memory of an earlier
  // list is taken over. False only where another run holds it: this run must then do
  // nothing. Where the lock cannot be taken for another reason (a data directory that
  // cannot be written) the run goes on: it could not store a memory either.
  bool Claim(const MemoryKey& key);

  // Starts reading (and indexing) the memory of `key` on a thread of its own, so that a
  // large memory is ready when the scan of both trees is; the next BeginPair of the same
  // key takes it. Reads through `fs` beside the scan, which makes other calls.
  void ReadAhead(const MemoryKey& key);

  // Opens the memory of a pair about to be compared: the `pairIndex`-th pair of the
  // status list (0 starts a new list and forgets the pairs of the one before). The
  // result lives until the next list begins or a Finish has stored it.
  PendingMemory& BeginPair(size_t pairIndex, const MemoryKey& key);
  // Stores `pending` as its status run left it (nothing carried out yet). False when it
  // could not be written; the old memory is then whole.
  bool Save(PendingMemory& pending);
  // After a Finish over `rows`: `done[i]` says that row i was carried out. Stores each
  // pair's memory and forgets them. Returns the number of memories that could not be
  // written.
  int AfterFinish(const StatusRows& rows, const std::vector<bool>& done, bool wholeProject);

  const std::string& DataDir() const { return dataDir_; }
  // Forgets the pairs of the latest list, and lets their locks go: a list made without
  // the memory must not store what an earlier one found.
  void Forget() {
    pending_.clear();
    claimed_.reset();
  }

 private:
  LoadedMemory Load(const MemoryKey& key);
  // The pending memory of the `pairIndex`-th pair; nullptr when its status run kept none.
  PendingMemory* Pending(size_t pairIndex) const;

  FileSystem& fs_;
  std::string dataDir_;
  MemoryKey aheadKey_;
  std::future<LoadedMemory> ahead_;
  std::vector<std::unique_ptr<PendingMemory>> pending_;
  std::unique_ptr<FileLock> claimed_;  // Claim's, until BeginPair hands it on
  std::string claimedPath_;
};

}  // namespace bq
