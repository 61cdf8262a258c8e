#pragma once

#include <string>
#include <string_view>

#include "core/pair_cursor.h"
#include "core/status_row.h"
#include "core/sync_method.h"

namespace bq {

// The two ends of a row's copy and the root of the side it writes to (one of the
// PairRoots it was made from, which must outlive it).
struct CopySides {
  std::string source;
  std::string target;
  const std::string* writtenRoot = nullptr;
};

// Where a deletion row deletes: the entry, the same entry's path on the other side
// (whose directories stay) and the root of the side it deletes on.
struct DeletionSides {
  std::string path;
  std::string otherPath;
  std::string root;
};

// Full synchronise copies the rows of the destination's later files the other way.
CopySides SidesOf(SyncMethodKind method, const StatusRow& row, const PairRoots& roots);

// A remembered full synchronise deletes on the side its arrow points to; a mirror on the
// destination.
DeletionSides DeletionOf(const StatusRow& row, const PairRoots& roots);

// The directory a row's copy (`copies`) or deletion writes in, relative to the root of
// its side; empty for the root itself.
std::string_view WrittenDirectory(SyncMethodKind method, const StatusRow& row, bool copies);

}  // namespace bq
