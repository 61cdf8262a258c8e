#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"
#include "core/sync_method.h"

namespace bq {

// A pair's two directories as typed and as resolved (links, "." and ".." followed), so
// that two pairs are compared by what they name and the user is told what they typed.
struct ResolvedPair {
  std::string source, destination;          // as typed
  std::string realSource, realDestination;  // resolved
};

// Resolves both directories; nullopt when either cannot be resolved (it is missing).
std::optional<ResolvedPair> ResolvePair(FileSystem& fs, const std::string& source,
                                        const std::string& destination);

// Whether the resolved directory `inner` lies below the resolved directory `outer`.
// A directory does not lie inside itself.
bool LiesInside(std::string_view inner, std::string_view outer);

// Whether a pair's directories lie inside each other. The same directory twice does
// not: its scans agree and nothing is copied.
bool IsNestedPair(const ResolvedPair& pair);

// The box text that refuses a nested pair, naming both directories.
std::string NestedPairMessage(const ResolvedPair& pair);

// Two pairs of one project that write into each other's directories: a directory that
// one pair's run writes or deletes in is, holds, or lies in one that the other's run
// writes or deletes in. `first` < `second` index the pairs given; the directories are
// as typed.
struct PairClash {
  size_t first = 0, second = 0;
  std::string firstDirectory, secondDirectory;
};

// The first clash among `pairs` (in project order) for a run of `syncMethod`, which
// decides where a pair's run writes: one way and master synchronise write and delete
// in the destination only, a full synchronise writes in both directories.
std::optional<PairClash> FindPairClash(const std::vector<ResolvedPair>& pairs,
                                       SyncMethodKind syncMethod);

// The box text that refuses a project whose pairs clash, naming both directories.
std::string PairClashMessage(const PairClash& clash);

}  // namespace bq
