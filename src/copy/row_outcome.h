#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "copy/row_sides.h"

namespace bq {

// What a pipeline's worker did with a row: the copy named under the target's name (the
// row's turn only reports it), or the file deleted (`deleted`), or neither (the turn
// does the row itself, as one thread would), and the directories it made on the way.
// It holds nothing open, so the pipeline may drop one anywhere, under its lock too.
struct RowOutcome {
  std::string source;
  std::string target;
  int64_t directoriesMade = 0;
  bool named = false;
  std::optional<DeletionSides> deleted;
  bool Finished() const { return named || deleted.has_value(); }
};

}  // namespace bq
