#pragma once

#include <functional>

#include "core/file_system.h"
#include "core/run_state.h"
#include "core/window.h"
#include "filters/filter_rec.h"
#include "memory/pair_memories.h"
#include "scan/dir_struct.h"

namespace bq {

inline constexpr char kInvalidDirectoriesMessage[] = "The selected directories are invalid";

// The log's status line for a pair whose mirror the empty-source guard held back.
std::string EmptySourceStatus(const std::string& source, const std::string& destination);
// The status line of a remembered full synchronise whose deletions the empty-side guard
// held back.
std::string EmptySideStatus(const std::string& source, const std::string& destination);
// The line of a remembered full synchronise that deletes nothing because more than half of
// the files its memory holds are gone from one side (`fromSource`: the source).
std::string GoneSideStatus(const std::string& source, const std::string& destination,
                           bool fromSource);

// The status run of one directory pair: checks both paths, scans both trees, compares
// them into the status list, marks the rows the drive they write to cannot hold
// (MarkRowsDrivesCannotHold) and, for a run that stands alone, plans the update.
// Runs on the thread that calls it (the user-interface thread for the directory page,
// a worker for project runs). The caller has set SourcePath, DestinationPath, the
// window's fields, SyncMethod, ProjectRun (and WholeProject), cleared AbortRequested
// and set Busy; after the call it tests AbortRequested and runs the abort clean-up.
class StatusRun {
 public:
  // Filled in by the planning layer; the run skips the step while it is empty.
  std::function<void()> UpdateSizeRequired;
  // Set for a run that nobody watches. There a master synchronise whose source root
  // holds no entry at all, while its destination holds some, lists nothing to delete:
  // an empty source is far more often a drive not mounted than a wish to empty the
  // destination. A watched run shows every "To delete" row before Finish instead.
  bool GuardEmptySource = false;
  // Set where full synchronise remembers its last run (the option; borrowed): each
  // pair's memory is read before its comparison decides by it, and stored after it. A
  // side that holds no entry at all while the memory holds some deletes nothing on the
  // other side (EmptySideGuarded): a drive not mounted looks just like that. Nor does
  // one from which more than half of the remembered files (ten at least) are gone. The
  // pair's lock is taken before its scan (PairBusy).
  PairMemories* Memories = nullptr;
  // Whether the run removes the temporary files that copies of runs no longer alive
  // left in either tree (FileSystem::RemoveLeftoverCopy); off for a run that must
  // change nothing.
  bool SweepLeftoverCopies = true;

  StatusRun(FileSystem& fs, Window& window, RunState& state);

  // True when DirPath1 and DirPath2 both name existing directories that do not lie
  // inside each other (compared with links resolved; the same directory twice is
  // accepted). Otherwise shows "The selected directories are invalid", or the
  // NestedPairMessage naming both, and returns false.
  bool CheckPaths();
  void MutualThingsforProjectsOrSingle();
  // Whether the latest run held its deletions back under GuardEmptySource.
  bool EmptySourceGuarded() const { return emptySourceGuarded_; }
  bool EmptySideGuarded() const { return emptySideGuarded_; }
  // Whether the latest run did nothing because another run of its pair, in this process
  // or another, holds the pair (PairMemories::Claim): it has said so in a box and among
  // the memory's notes, listed nothing and left the pair out of the pairs list.
  bool PairBusy() const { return pairBusy_; }
  // The log's line of the latest run's memory guard (EmptySideStatus or GoneSideStatus,
  // also shown among the memory's notes), or of its busy pair; empty where its memory
  // was neither set aside nor refused.
  const std::string& MemoryGuardLine() const { return memoryGuardLine_; }

 private:
  // The directory `path` names with links resolved, ending in "/".
  std::string RootOf(const std::string& path);
  // One scanning phase: its memo text and tray tip, the side's root into `*rootField`
  // and the pairs list.
  void BeginPhase(const char* memoLine, const char* trayTip, const std::string& root,
                  std::string* rootField);

  // The memory of the pair about to be compared, its notes made; null where there is none.
  // A full synchronise given the memories.
  bool Remembers() const;
  // The memory's key of two roots, as the scan reaches them.
  MemoryKey KeyOf(const std::string& sourceRoot, const std::string& destinationRoot);
  struct PairScan;
  PendingMemory* OpenMemory(const PairScan& scanned);
  // Sets a trusted `memory` aside for the run where one side looks emptied (see Memories).
  void Guard(PendingMemory& memory, const FileTree& sourceTree, const FileTree& destinationTree);

  // The steps of MutualThingsforProjectsOrSingle, in their order. A step that returns
  // false met a stop, which the caller's own test of AbortRequested then handles.
  // The directory page's run stands alone: it starts a list of its own.
  void ClearForSinglePair();
  // Resolves both roots into `scanned` and, where the run remembers, takes the pair's
  // lock (see PairBusy); false where another run holds it, the run then ended.
  bool ClaimPair(PairScan& scanned);
  // Scans both trees into `scanned`, over a pool where there are threads for one, and
  // sweeps what killed copies left in them.
  bool ScanTrees(const MaskList& includeMasks, const MaskList& excludeMasks, PairScan& scanned);
  // Compares the trees into the status list and stores the pair's memory; frees the trees.
  bool CompareAndStore(PairScan& scanned);
  // What a run that stands alone does at its end: the plan, the tray, Busy given back.
  void EndRun();

  FileSystem& fs_;
  Window& window_;
  RunState& state_;
  bool emptySourceGuarded_ = false;
  bool emptySideGuarded_ = false;
  bool pairBusy_ = false;
  std::string memoryGuardLine_;
};

}  // namespace bq
