#include "planning/copy_decision.h"

namespace bq {

bool IsCopiedUnder(CopyOption option, StatusWord word) {
  switch (word) {
    case StatusWord::kNone:
    case StatusWord::kToDelete:
    case StatusWord::kToDeleteOnDest:
    case StatusWord::kToDeleteOnSource:
    case StatusWord::kConflict:
      return false;
    case StatusWord::kNewer:
    case StatusWord::kNeedUpdatingToDest:
    case StatusWord::kNeedUpdatingToSource:
      return true;
    case StatusWord::kMissing:
    case StatusWord::kMissingToDest:
    case StatusWord::kMissingToSource:
      return option != CopyOption::kUpdateOnlyNewer;
    case StatusWord::kOlder:
      return option == CopyOption::kUpdateAll;
  }
  return false;  // a value outside the enumeration cannot be read as a status
}

bool ActsOnSourceSide(StatusWord word) {
  return word == StatusWord::kMissingToSource || word == StatusWord::kNeedUpdatingToSource;
}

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
