#pragma once

#include <cstdint>
#include <string>

#include "core/run_state.h"
#include "core/window.h"
#include "scan/dir_struct.h"

namespace bq {

// Compares the scanned source tree with the scanned destination tree of one pair and
// appends the status rows to RunState::StatusList, sending them to the window in
// batches at each progress tick and at the end. Consumes the destination tree: matched
// entries are removed. Runs on the thread of its status run.
class Comparer {
 public:
  Comparer(Window& window, RunState& state);

  // `sourceTreeUntrusted`: the source tree cannot be taken for what the source holds
  // (its root could not be enumerated, or an unattended mirror found it empty), so no
  // row may delete anything.
  void CompareFilesNew(const FileTree& sourceTree, FileTree& destinationTree,
                       bool sourceTreeUntrusted);

 private:
  // Relative paths of one level on each side as stored, and its caption prefix.
  struct Prefix {
    std::string caption;
    std::string source;
    std::string destination;
    Prefix Child(const DirStruct& sourceSide, const DirStruct& destinationSide) const;
  };

  void CompareDirs(const FileTree& sl, FileTree& dl, const Prefix& prefix);
  // `unreadable`: the level's directory could not be read, so that its emptiness says
  // nothing and it gets no empty-directory row.
  void DisplaySourceDirs(const FileTree& level, const Prefix& prefix, bool unreadable);
  void DisplayDirs(const FileTree& level, const Prefix& prefix, bool unreadable);
  void ProgressTick();

  void CompareMatchedFiles(const DirStruct& s, const DirStruct& d, const Prefix& prefix);
  // `target`: what the scan saw where the row's copy writes, or of the file it deletes.
  void AddRow(std::string caption, StatusWord word, int64_t size, const std::string& sourceRel,
              const std::string& destinationRel, SeenFile target = {});
  void FlushRows();

  Window& window_;
  RunState& state_;
  int64_t processedEntries_ = 1;
  int tickCounter_ = 0;
  int64_t shownPosition_ = -1;
  StatusRows pending_;
};

}  // namespace bq
