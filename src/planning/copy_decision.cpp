#include "planning/copy_decision.h"

namespace bq {

bool IsDeletionRow(SyncMethodKind method, StatusWord word) {
  // One way deletes only where a name changed its kind: the old entry goes before the copy.
  if (method == SyncMethodKind::kMasterSync || method == SyncMethodKind::kOneWay)
    return word == StatusWord::kToDelete;
  return method == SyncMethodKind::kFullSync &&
         (word == StatusWord::kToDeleteOnDest || word == StatusWord::kToDeleteOnSource);
}

bool CopyFileUsingCurrentSettings(const RunState& state, FilesLayoutControls& controls,
                                  size_t row) {
  if (row >= state.StatusList.size())
    return false;
  return IsCopiedUnder(controls.CurrentCopyOption(), state.StatusList[row].Status);
}

}  // namespace bq
