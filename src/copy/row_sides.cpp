/*
 * Builds a row's full copy or deletion paths and the relative directory it writes in, choosing the
 * side by the row's status and, for copies, the method.
 */
#include "copy/row_sides.h"

#include <utility>

#include "copy/path_ops.h"
#include "planning/copy_decision.h"

namespace bq {

CopySides SidesOf(SyncMethodKind method, const StatusRow& row, const PairRoots& roots) {
  CopySides sides{JoinPath(roots.source, row.SourceRelative()),
                  JoinPath(roots.destination, row.DestinationRelative()), &roots.destination};
  // The swap exchanges only the paths, so `writtenRoot` must be repointed with it.
  if (method == SyncMethodKind::kFullSync && ActsOnSourceSide(row.Status)) {
    std::swap(sides.source, sides.target);
    sides.writtenRoot = &roots.source;
  }
  return sides;
}

DeletionSides DeletionOf(const StatusRow& row, const PairRoots& roots) {
  const std::string onSource = JoinPath(roots.source, row.SourceRelative());
  const std::string onDestination = JoinPath(roots.destination, row.DestinationRelative());
  // Any other status falls through to the destination, so only deletion rows belong here.
  if (row.Status == StatusWord::kToDeleteOnSource)
    return {onSource, onDestination, roots.source};
  return {onDestination, onSource, roots.destination};
}

std::string_view WrittenDirectory(SyncMethodKind method, const StatusRow& row, bool copies) {
  // Must pick the same side as SidesOf and DeletionOf.
  const bool onSource = copies ? method == SyncMethodKind::kFullSync && ActsOnSourceSide(row.Status)
                               : row.Status == StatusWord::kToDeleteOnSource;
  const std::string_view path = onSource ? row.SourceRelative() : row.DestinationRelative();
  const size_t slash = path.rfind('/');
  // "a/b/c.txt" gives "a/b"; "c.txt", without a slash, gives empty.
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace bq
