#pragma once

#include <optional>

#include "memory/memory_record.h"

namespace bq {

// What a file held on both sides, not alike now, has become since the memory.
enum class BothSides {
  kLaterWins,           // as remembered, not alike: the rules without a memory
  kSourceTravels,       // changed on the source side only, whatever its time
  kDestinationTravels,  // changed on the destination side only
  kConflict,            // changed on both sides, or new on both: neither is copied
};

// What the memory holds of both sides of one file.
struct RememberedPair {
  SideValues source;
  SideValues destination;
};

// `remembered`: the record of this file, or null: new on both sides since the last run
// (a memory records every file it saw on both sides), where a later time says nothing of
// which was meant.
BothSides JudgeBothSides(const RememberedPair* remembered, SideValues source,
                         SideValues destination);

// Each side is compared with its own record (SideValues::AsRecorded): by size, by time,
// and by exact time where both know it.
//
// The same for a file whose sides the comparison's time rule takes for alike (their
// times within one two-second step) while their sizes or exact times differ: both
// written since the last run at about the same time, or one side changed there. Not
// remembered and of other sizes: new on both sides, and neither may be taken for the
// other (kConflict).
BothSides JudgeSameTime(const RememberedPair* remembered, SideValues source,
                        SideValues destination);

// What a file held on one side only has become since the memory.
enum class OneSide {
  kNew,               // not remembered: copied to the other side, as without a memory
  kDeletedElsewhere,  // remembered and unchanged here: deleted on the other side since
  kConflict,          // remembered, changed here and deleted on the other side
};

// `remembered`: what the memory holds of this side of the file, if anything.
OneSide JudgeOneSide(std::optional<SideValues> remembered, SideValues here);

}  // namespace bq
