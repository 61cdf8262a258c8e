#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/seen_file.h"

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
};

std::string_view StatusWordText(StatusWord word);
// The inverse of StatusWordText; kNone for any other text.
StatusWord StatusWordFromText(std::string_view text);

// One row of the status list. The caption is the relative path in lower case, joined
// with "/", as the user sees it; the two relative paths are each side's names as
// stored, so that the copy engine opens the files that exist. A side where the entry
// does not exist yet takes the other side's spelling. A row for an empty directory has
// a caption and paths that end in "/". A relative path left empty equals the caption,
// which keeps a list of a million rows small.
struct StatusRow {
  std::string Caption;
  StatusWord Status = StatusWord::kNone;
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

  // Header rows open with ">" or "<" and carry no status. A file name may begin with either
  // character here, so the first character alone would take such a file for a header.
  bool IsHeader() const {
    return Status == StatusWord::kNone && !Caption.empty() &&
           (Caption[0] == '>' || Caption[0] == '<');
  }
  static StatusRow Header(std::string caption) {
    StatusRow row;
    row.Caption = std::move(caption);
    return row;
  }
};

using StatusRows = std::vector<StatusRow>;

}  // namespace bq
