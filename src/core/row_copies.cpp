/*
 * Answers from the status word, and for copying also the option, without looking at files or run
 * state.
 */
#include "core/row_copies.h"

namespace bq {

bool IsCopiedUnder(CopyOption option, StatusWord word) {
  // Without a default label, a compiler that warns about unhandled enumerators can point out a
  // newly added status.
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
    // Older rows need kUpdateAll, whereas missing ones are refused only under kUpdateOnlyNewer.
    case StatusWord::kOlder:
      return option == CopyOption::kUpdateAll;
  }
  return false;  // a value outside the enumeration cannot be read as a status
}

bool ActsOnSourceSide(StatusWord word) {
  return word == StatusWord::kMissingToSource || word == StatusWord::kNeedUpdatingToSource;
}

}  // namespace bq
