#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bq {

// The process that made a copy's temporary name, as the name tells it: the machine and
// boot it ran in (16 lower-case hex digits: a tag of the host name, then one of the boot),
// its process id and its start time (clock ticks after boot), so that a later run can
// tell a name of a copy still in progress from one that a killed run left behind.
struct CopyTemporaryOwner {
  std::string machine;
  int64_t pid = 0;
  int64_t start = 0;
};

// The name a copy takes on its way to its target:
// ".bramblequist-" MACHINE "-" PID "-" START "-" 16 lower-case hex digits ".tmp".
std::string CopyTemporaryName(const CopyTemporaryOwner& owner, uint64_t random);

// The owner named by `name`, or nullopt when `name` is no temporary name of ours in the
// form above.
std::optional<CopyTemporaryOwner> ParseCopyTemporaryName(std::string_view name);

// True for a name a copy takes on its way to its target: the form above, and the
// ".bq-" 16 hex digits ".tmp" of earlier versions, which tells no owner (so it is never
// removed, only left out). A process killed between naming a file and renaming it onto
// the target leaves it behind; scans leave such names out, so that no run lists, copies
// or deletes one.
bool IsCopyTemporaryName(std::string_view name);

}  // namespace bq
