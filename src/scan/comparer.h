#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/run_state.h"
#include "core/window.h"
#include "memory/pair_memories.h"
#include "scan/dir_struct.h"

namespace bq {

// Compares the scanned source tree with the scanned destination tree of one pair and
// appends the status rows to RunState::StatusList, sending them to the window in
// batches at each progress tick and at the end. Consumes the destination tree: matched
// entries are removed. Runs on the thread of its status run.
//
// With `memory` (a full synchronise that remembers its last run) it notes the files
// found alike and what each row leaves behind; where the memory is trusted, it decides
// from it which side changed, what was deleted and what is a conflict (see
// memory/memory_rules.h). Without one, the rows are those of the plain comparison.
// A name that is a directory on one side and a file or link on the other is one kind clash
// (see KindClash), whose rows carry StatusRow::KindClash.
class Comparer {
 public:
  Comparer(Window& window, RunState& state, PendingMemory* memory = nullptr);

  // `sourceTreeUntrusted`: the source tree cannot be taken for what the source holds
  // (its root could not be enumerated, or an unattended mirror found it empty), so no
  // row may delete anything. `destinationTreeUntrusted` likewise for the destination
  // root: no row may delete on the source side.
  void CompareFilesNew(const FileTree& sourceTree, FileTree& destinationTree,
                       bool sourceTreeUntrusted, bool destinationTreeUntrusted = false);

 private:
  // Relative paths of one level on each side as stored, and its caption prefix.
  struct Prefix {
    std::string caption;
    std::string source;
    std::string destination;
    Prefix Child(const DirStruct& sourceSide, const DirStruct& destinationSide) const;
  };
  // Whether each side of a level was read whole: only then does an entry missing there
  // mean that it was deleted.
  struct Trust {
    bool source = true;
    bool destination = true;
  };
  enum class Side { kSource, kDestination };

  void CompareDirs(const FileTree& sl, FileTree& dl, const Prefix& prefix, Trust trust);
  // One entry `s` of a source level against its match in `dl` (LevelIndex::kNone: none).
  void CompareEntry(const DirStruct& s, FileTree& dl, size_t match, const Prefix& prefix,
                    Trust trust);
  // `unreadable`: the level's directory could not be read, so that its emptiness says
  // nothing and it gets no empty-directory row.
  void DisplaySourceDirs(const FileTree& level, const Prefix& prefix, bool unreadable);
  void DisplayDirs(const FileTree& level, const Prefix& prefix, bool unreadable);
  void ProgressTick();
  // The row of a file the source holds alone ("Missing", "Missing ->"), and of one the
  // destination holds alone ("To delete", "<- Missing"), as the plain comparison lists them.
  void SourceOnlyFile(const DirStruct& e, const Prefix& prefix);
  void DestinationOnlyFile(const DirStruct& e, const Prefix& prefix);

  void CompareMatchedFiles(const DirStruct& s, const DirStruct& d, const Prefix& prefix);
  // `target`: what the scan saw where the row's copy writes, or of the file it deletes.
  void AddRow(std::string caption, StatusWord word, int64_t size, const std::string& sourceRel,
              const std::string& destinationRel, SeenFile target = {});
  void FlushRows();

  // The remembered comparison (comparer_memory.cpp).
  // Notes what the row just added leaves behind once done: both sides like `origin`, or
  // (null) nothing alike.
  void NoteOutcome(const DirStruct* origin);
  // The same for a row of a file on both sides, `s` and `d` as listed.
  void NoteOutcomeOfPair(const DirStruct* origin, const DirStruct& s, const DirStruct& d);
  void NoteAlike(const DirStruct& s, const DirStruct& d, const Prefix& prefix);
  // The row `word` that deletes file `e` as the scan saw it, which leaves nothing alike.
  void DeletionRow(const DirStruct& e, const Prefix& prefix, StatusWord word);
  // A matched file whose times differ, judged by the memory; false where the plain
  // rules decide. `sameTime`: their times are alike by the comparison's rule, their
  // sizes not (see JudgeSameTime).
  bool CompareRemembered(const DirStruct& s, const DirStruct& d, const Prefix& prefix,
                         bool sameTime = false);
  // A file held on `side` only, judged by the memory.
  void OneSideFile(const DirStruct& e, const Prefix& prefix, Side side);
  // A directory held on `side` only.
  void OneSideDir(const FileTree& level, const Prefix& prefix, Side side, bool unreadable);
  void OneSideLevel(const FileTree& level, const Prefix& prefix, Side side, bool unreadable,
                    bool deleting);
  // Whether every file below `level` is remembered and unchanged (and one at least is),
  // so that the whole directory was deleted on the other side.
  bool WhollyDeleted(const FileTree& level, const Prefix& prefix, Side side, bool* remembered);
  std::optional<SideValues> Remembered(const std::string& rel, Side side);
  // Whether the memory pairs the file at these paths, held on `side` only, with another
  // spelling of its name on the other side than `sourceRel` or `destinationRel`, where
  // that side now holds one (`caption` in twinCaptions_): the one remembered may stand
  // there, matched with another, and must not be deleted or written over on its account.
  bool PairingChanged(const std::string& caption, const std::string& sourceRel,
                      const std::string& destinationRel, Side side);
  // A name that is a directory on one side and a file or link on the other, `d` its entry
  // in `dl` at `match` (comparer_kind.cpp): the loser's old entry is listed for deletion
  // just before the winner's rows, and taken out of `dl`. Where the memory finds both
  // sides changed, Conflict rows only.
  enum class Winner { kSource, kDestination, kConflict };
  void KindClash(const DirStruct& s, FileTree& dl, size_t match, const Prefix& prefix);
  // One way and master: the source; full synchronise: the side the memory says changed,
  // else the newer (a directory's time is its latest file's, a directory without files
  // loses, equal times go to the directory).
  Winner ClashWinner(const DirStruct& s, const DirStruct& d, const Prefix& prefix);
  // The memory's winner (comparer_memory.cpp), nullopt where it remembers nothing of the
  // name: where it held the file, the side now a directory changed; where it held files
  // below the directory, the side now a file. The loser must be as remembered.
  std::optional<Winner> RememberedWinner(const DirStruct& s, const DirStruct& d,
                                         const Prefix& prefix);
  bool AnyRemembered(const FileTree& level, const Prefix& prefix, Side side);
  // The deletion rows of entry `e` on `side`: a file, or a directory's files and the
  // directories that end empty; nothing below a directory that could not be read.
  void LoserRows(const DirStruct& e, const Prefix& prefix, Side side);
  void LoserLevel(const FileTree& level, const Prefix& prefix, StatusWord word);
  // The rows that copy entry `e`, held on `side`, to the other side.
  void WinnerRows(const DirStruct& e, const Prefix& prefix, Side side);
  // Conflict rows for entry `e`: a file, or each file below a directory.
  void ConflictRows(const DirStruct& e, const Prefix& prefix);

  // What is left of the destination tree, under a trusted memory.
  void DisplayDestinationLeftovers(const FileTree& level, const Prefix& prefix, bool unreadable,
                                   bool sourceKnown);

  Window& window_;
  RunState& state_;
  PendingMemory* memory_;
  PairMemory* remembered_ = nullptr;  // the memory trusted for this comparison, or null
  // The captions of names two spellings of which are on one side of a level, under a
  // trusted memory: such a name is matched by its exact spelling. Rare, so kept apart.
  std::unordered_set<std::string> twinCaptions_;
  std::string sourceRel_;  // scratch paths of the files noted alike
  std::string destinationRel_;
  int64_t processedEntries_ = 1;
  int tickCounter_ = 0;
  int64_t shownPosition_ = -1;
  // The row being made is of an entry whose level holds another of its name in another
  // case (twinEntry_), or lies below such a directory (underTwin_): StatusRow::CaseTwin.
  bool twinEntry_ = false;
  bool underTwin_ = false;
  bool kindClash_ = false;  // the row being made is of a kind clash: StatusRow::KindClash
  // Marks the rows made for one entry while it lives: `twin` tells whether its level
  // holds another of its name.
  class TwinScope {
   public:
    TwinScope(Comparer& comparer, bool twin, bool directory)
        : comparer_(comparer), above_(comparer.underTwin_) {
      comparer.twinEntry_ = twin && !directory;
      comparer.underTwin_ = above_ || (twin && directory);
    }
    ~TwinScope() {
      comparer_.twinEntry_ = false;
      comparer_.underTwin_ = above_;
    }
    TwinScope(const TwinScope&) = delete;
    TwinScope& operator=(const TwinScope&) = delete;

   private:
    Comparer& comparer_;
    bool above_;
  };
  StatusRows pending_;
};

}  // namespace bq
