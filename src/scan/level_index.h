#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "scan/dir_struct.h"

namespace bq {

// Finds entries of one FileTree level by Name in constant time while giving the answer
// of a search from the level's first entry: the first unremoved entry of that name.
// Valid while the level's entries are only removed, never appended.
class LevelIndex {
 public:
  static constexpr size_t kNone = SIZE_MAX;

  explicit LevelIndex(const FileTree& level);

  // The first unremoved slot whose Name is `name`, or kNone.
  size_t FirstUnremoved(std::string_view name);
  // The first unremoved slot whose Name is `name` and whose stored name is `stored`.
  size_t FirstUnremovedStored(std::string_view name, std::string_view stored) const;
  // How many entries of the level (removed or not) carry `name`.
  uint32_t Count(std::string_view name) const;

 private:
  // One name of the level in an open-addressing table: no allocation per entry, which
  // for a tree of many small levels costs more than the search itself.
  struct Group {
    uint32_t name = UINT32_MAX;  // slot of the name's first entry; UINT32_MAX: free
    uint32_t first = 0;          // slot of the first entry not known to be removed
    uint32_t last = 0;           // slot of the name's last entry, while the table is built
    uint32_t count = 0;
  };
  // The group of `name`, or a free one where it would go.
  size_t Find(std::string_view name) const;

  const FileTree& level_;
  std::vector<Group> groups_;   // a power of two of them, at most half in use
  std::vector<uint32_t> next_;  // next slot of the same name, in level order
};

// Which names of one FileTree level stand for two entries or more (case twins: names
// that differ only in case). Two entries share a Name only where one of them holds an
// upper-case letter, so a level without one, most levels, is indexed not at all.
class LevelTwins {
 public:
  explicit LevelTwins(const FileTree& level);
  bool IsTwin(std::string_view name) const { return index_ && index_->Count(name) > 1; }

 private:
  std::optional<LevelIndex> index_;
};

}  // namespace bq
