#include "memory/memory_rules.h"

namespace bq {

BothSides JudgeBothSides(const RememberedPair* remembered, SideValues source,
                         SideValues destination) {
  if (remembered == nullptr)
    return BothSides::kConflict;
  const bool sourceChanged = !source.AsRecorded(remembered->source);
  const bool destinationChanged = !destination.AsRecorded(remembered->destination);
  if (sourceChanged && destinationChanged)
    return BothSides::kConflict;
  if (sourceChanged)
    return BothSides::kSourceTravels;
  if (destinationChanged)
    return BothSides::kDestinationTravels;
  // Both as remembered and yet not alike: a memory of ours never holds such a pair;
  // the rules without one decide.
  return BothSides::kLaterWins;
}

BothSides JudgeSameTime(const RememberedPair* remembered, SideValues source,
                        SideValues destination) {
  if (remembered == nullptr)
    return source.size != destination.size ? BothSides::kConflict : BothSides::kLaterWins;
  return JudgeBothSides(remembered, source, destination);
}

OneSide JudgeOneSide(std::optional<SideValues> remembered, SideValues here) {
  if (!remembered)
    return OneSide::kNew;
  return here.AsRecorded(*remembered) ? OneSide::kDeletedElsewhere : OneSide::kConflict;
}

}  // namespace bq
