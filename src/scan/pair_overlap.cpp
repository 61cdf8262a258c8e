/*
 * Resolves the directories of each pair and compares the resolved paths as text, looking for a
 * pair nested in itself or two pairs whose written directories coincide or nest. The checks use
 * the real paths alone; the typed ones go into the messages. ResolvePair must therefore succeed
 * before a pair is checked.
 */
#include "scan/pair_overlap.h"

#include "core/run_state.h"

namespace bq {
namespace {

// A typed directory, followed by what it resolves to when that is another name: a link
// that leads into the other directory is only seen in its resolved form.
std::string Shown(const std::string& typed, const std::string& real) {
  // Trailing slashes are dropped for the comparison only, so "/data/" resolving to "/data" shows
  // no second name. A lone "/" stays.
  std::string trimmed = typed;
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  return trimmed == real ? typed : typed + " (" + real + ")";
}

bool SameOrNested(std::string_view a, std::string_view b) {
  return a == b || LiesInside(a, b) || LiesInside(b, a);
}

// Points into a ResolvedPair, which must outlive it.
struct Written {
  const std::string* real;
  const std::string* typed;
};

std::vector<Written> WrittenDirectories(const ResolvedPair& pair, SyncMethodKind syncMethod) {
  std::vector<Written> written{{&pair.realDestination, &pair.destination}};
  if (syncMethod == SyncMethodKind::kFullSync)
    written.push_back({&pair.realSource, &pair.source});
  return written;
}

}  // namespace

std::optional<ResolvedPair> ResolvePair(FileSystem& fs, const std::string& source,
                                        const std::string& destination) {
  ResolvedPair pair{source, destination, {}, {}};
  // A source that fails to resolve ends this before the destination is tried.
  if (!fs.ResolveRoot(source, &pair.realSource).ok() ||
      !fs.ResolveRoot(destination, &pair.realDestination).ok()) {
    return std::nullopt;
  }
  return pair;
}

bool LiesInside(std::string_view inner, std::string_view outer) {
  // The root already ends in the separator, so the test below would look for a second one and miss
  // "/a".
  if (outer == "/")
    return inner.size() > 1 && inner.front() == '/';
  // The separator after the prefix puts "/data/old" inside "/data" but keeps "/database" out. The
  // size test comes first, keeping the index in range.
  return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
}

bool IsNestedPair(const ResolvedPair& pair) {
  return LiesInside(pair.realSource, pair.realDestination) ||
         LiesInside(pair.realDestination, pair.realSource);
}

std::string NestedPairMessage(const ResolvedPair& pair) {
  return "The selected directories lie inside each other!\nSource: " +
         Shown(pair.source, pair.realSource) +
         "\nDestination: " + Shown(pair.destination, pair.realDestination) +
         "\n\nNothing was scanned. Choose two directories apart from each other.";
}

std::optional<PairClash> FindPairClash(const std::vector<ResolvedPair>& pairs,
                                       SyncMethodKind syncMethod) {
  for (size_t i = 0; i < pairs.size(); ++i) {
    const std::vector<Written> first = WrittenDirectories(pairs[i], syncMethod);
    // Starting past i compares every two pairs once, never a pair with itself, and keeps first
    // below second.
    for (size_t j = i + 1; j < pairs.size(); ++j) {
      for (const Written& a : first) {
        for (const Written& b : WrittenDirectories(pairs[j], syncMethod)) {
          if (SameOrNested(*a.real, *b.real))
            return PairClash{i, j, Shown(*a.typed, *a.real), Shown(*b.typed, *b.real)};
        }
      }
    }
  }
  return std::nullopt;
}

std::string PairClashMessage(const PairClash& clash) {
  return "Two pairs of this project write into each other's directories!\n" + clash.firstDirectory +
         "\n" + clash.secondDirectory +
         "\n\nNothing was scanned. Give each pair directories of its own.";
}

}  // namespace bq
