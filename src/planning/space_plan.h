#pragma once

#include <array>
#include <cstdint>

namespace bq {

// Entries of `SpaceTable` and `SpaceVerdict`: pairs 0 to 100 of a whole-project plan.
inline constexpr int kSpaceTableSize = 101;

// What one pair of a whole-project plan needs. Bytes may be negative where deletions
// free more than copies take. The source side counts in full synchronise only.
struct PairSpace {
  int64_t DestinationBytes = 0;
  int64_t DestinationFiles = 0;
  int64_t SourceBytes = 0;
  int64_t SourceFiles = 0;
};

// Values of `SpaceVerdict`; kVerdictNone marks an entry that no plan has written yet.
enum class SpaceVerdictKind : uint8_t {
  kVerdictNone = 0,
  kVerdictUpToDate = 1,
  kVerdictNotEnoughSpace = 2,
  kVerdictEnoughSpace = 3,
};
using enum SpaceVerdictKind;

// The results of the latest plan. Each plan overwrites what it computes and leaves the
// rest: a single-pair plan keeps `SpaceTable` and `LastPairIndex` of the last
// whole-project plan, and sets only `SpaceVerdict[0]`. Touched only by the thread that
// holds Busy, or by the user-interface thread while idle, like RunState.
struct PlanState {
  std::array<PairSpace, kSpaceTableSize> SpaceTable{};
  int LastPairIndex = 0;
  int64_t FilesThatDiffer = 0;
  int64_t SourceBytesNeeded = 0;
  std::array<SpaceVerdictKind, kSpaceTableSize> SpaceVerdict{};
  // A whole-project plan found rows to act on in pairs past the table, whose space
  // nobody checked: Finish stays disabled while they are listed.
  bool UncheckedRows = false;
  // The Finish button's enabled state at the end of the latest plan; the copy engine
  // and the abort clean-up clear it.
  bool FinishAllowed = false;
};

}  // namespace bq
