#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/seen_file.h"

namespace bq {

// The status word of an entry row. kNone marks a header row.
enum class StatusWord : uint8_t {
  kNone,
  kMissing,               // "Missing"
  kMissingToDest,         // "Missing ->"
  kMissingToSource,       // "<- Missing"
  kNewer,                 // "Newer"
  kOlder,                 // "Older"
  kNeedUpdatingToDest,    // "Need updating ->"
  kNeedUpdatingToSource,  // "<- Need updating"
  kToDelete,              // "To delete"
  // Full synchronise with its memory of the last run:
  kToDeleteOnDest,    // "To delete ->": deleted on the source side since, so here too
  kToDeleteOnSource,  // "<- To delete"
  kConflict,          // "Conflict": changed on both sides, or changed against deleted
};

std::string_view StatusWordText(StatusWord word);
// The inverse of StatusWordText; kNone for any other text.
StatusWord StatusWordFromText(std::string_view text);

// What a row of the status list is. A row is never recognised by its caption: a file
// may be named ">>x" or "<y", and its row must stay an entry for every reader.
enum class RowKind : uint8_t {
  kEntry,         // a file or directory to act on
  kPairHeader,    // ">> Directory: " and the destination path: opens a pair of a project list
  kSourceHeader,  // "<< Directory: " and the source path: opens a pair's destination-only rows
};

// One row of the status list. The caption is the relative path in lower case, joined
// with "/", as the user sees it; the two relative paths are each side's names as
// stored, so that the copy engine opens the files that exist. A side where the entry
// does not exist yet takes the other side's spelling. A row for an empty directory has
// a caption and paths that end in "/". A relative path left empty equals the caption,
// which keeps a list of a million rows small (the status and the kind share one word).
struct StatusRow {
  std::string Caption;
  StatusWord Status = StatusWord::kNone;
  RowKind Kind = RowKind::kEntry;
  // Its name is one of two in one directory that differ only in case. On a destination
  // that folds case they are one file: the first of the rows is copied and the other
  // fails, the same with any number of threads, so such rows are done at their turn.
  bool CaseTwin = false;
  // Its name is a directory on one side and a file or link on the other: the rows of the
  // side that loses delete it before the winner's rows copy into its place. Each such row
  // is done at its turn, so that no copy meets the entry a deletion before it removes.
  bool KindClash = false;
  // Where the drive the row writes to cannot hold it, as the status run foresaw: 1 + the
  // place of its reason in RunState::NotHeldReasons; 0 otherwise. The row stays listed and
  // fails at the copy with that reason; the plan needs none of its bytes.
  uint32_t NotHeld = 0;
  int64_t Size = 0;
  std::string SourceRel;
  std::string DestinationRel;
  // What the scan saw of the file this row replaces or deletes: on the side its copy
  // writes to, or the file that "To delete" removes. Unknown for directory rows.
  SeenFile Target;

  const std::string& SourceRelative() const { return SourceRel.empty() ? Caption : SourceRel; }
  const std::string& DestinationRelative() const {
    return DestinationRel.empty() ? Caption : DestinationRel;
  }

  // What the user is shown for the row: its caption, but for a case twin, whose caption
  // is its twin's too, its path as stored, which tells the two apart.
  const std::string& ShownCaption() const { return CaseTwin ? SourceRelative() : Caption; }

  // Header rows only name the directories of the rows after them; nothing acts on them.
  bool IsHeader() const { return Kind != RowKind::kEntry; }
  bool OpensPair() const { return Kind == RowKind::kPairHeader; }

  static StatusRow PairHeader(const std::string& destinationPath) {
    return MakeHeader(RowKind::kPairHeader, ">> Directory: " + destinationPath);
  }
  static StatusRow SourceHeader(const std::string& sourcePath) {
    return MakeHeader(RowKind::kSourceHeader, "<< Directory: " + sourcePath);
  }

 private:
  static StatusRow MakeHeader(RowKind kind, std::string caption) {
    StatusRow row;
    row.Kind = kind;
    row.Caption = std::move(caption);
    return row;
  }
};

// A million rows must stay affordable: the kind takes no room of its own.
static_assert(sizeof(StatusRow) <=
              3 * sizeof(std::string) + 2 * sizeof(int64_t) + sizeof(SeenFile));

using StatusRows = std::vector<StatusRow>;

}  // namespace bq
