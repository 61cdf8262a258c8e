#pragma once

namespace bq {

// How a run brings the two trees in step. The values are the command line's method
// codes and must not change.
enum class SyncMethodKind : int { kFullSync = 1, kOneWay = 2, kMasterSync = 3 };

}  // namespace bq
