#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"
#include "memory/memory_format.h"
#include "memory/pair_memory.h"

namespace bq {

// What the last run's memory of a pair turned out to be.
enum class MemoryState {
  kTrusted,  // whole, and of these two roots
  kMissing,  // none kept yet
  kDamaged,  // cut short, altered or unreadable
  // of other roots, of directories since put in their place, of another file system
  // mounted there, or of the earlier form that recorded no file systems
  kOtherPair,
  // whole and of these roots, but a run of the pair was undone since (DistrustMemories):
  // what the undo put back would look like fresh changes
  kUndone,
};

struct LoadedMemory {
  MemoryState state = MemoryState::kMissing;
  PairMemory memory;        // empty unless kTrusted
  size_t bytes = 0;         // the file's size where trusted: about what the next one takes
  bool undoneMark = false;  // the mark of an undo was there, whatever the state
};

// The directory below `dataDir` (the program's data directory) that holds the memories.
std::string MemoryDir(const std::string& dataDir);
// Where the memory of the pair `key` names lives: one file per pair of roots.
std::string MemoryPath(const std::string& dataDir, const MemoryKey& key);

// Where the lock of the pair `key` names lives, beside its memory.
std::string PairLockPath(const std::string& dataDir, const MemoryKey& key);
// Takes the lock of the pair `key` names (its roots) for *lock alone, so that one run of
// a pair at a time reads and stores its memory, in any process (FileSystem::LockFile:
// never waits, let go however the process ends). Creates the memories' directory and
// the lock file where missing. EWOULDBLOCK while another run holds it; on failure
// *lock is null.
FsStatus LockPair(FileSystem& fs, const std::string& dataDir, const MemoryKey& key,
                  std::unique_ptr<FileLock>* lock);

// Reads the memory of `key`. Only a whole file of the same roots, devices, inodes, file
// systems and birth times, with no undo's mark beside it, is trusted; every other outcome
// says why and holds no records.
LoadedMemory LoadMemory(FileSystem& fs, const std::string& dataDir, const MemoryKey& key);

// Where an undo marks the memory of the pair `key` names untrusted.
std::string UndoneMarkPath(const std::string& dataDir, const MemoryKey& key);
// Marks untrusted (kUndone) the memory in `dataDir` of every pair one of whose roots holds
// one of `paths` (absolute, as a run's journal names them), for an undo about to put
// things back there: the next run of such a pair follows the rules without a memory and
// stores a new one. A memory whose roots cannot be read is passed over (it is not
// trusted either). Returns the first failure to mark one; the others are marked all the
// same.
FsStatus DistrustMemories(FileSystem& fs, const std::string& dataDir,
                          const std::vector<std::string>& paths);
// Takes the mark of `key` away, once a memory of the pair made since is stored.
FsStatus RemoveUndoneMark(FileSystem& fs, const std::string& dataDir, const MemoryKey& key);

// Replaces the memory of `key` with `encoder`'s records in one step
// (FileSystem::WriteFileAtomically), so a kill or a full disk at any point leaves the old
// memory whole. Creates the memories' directory
// where it is missing. On failure returns non-OK and removes what it wrote.
FsStatus SaveMemory(FileSystem& fs, const std::string& dataDir, const MemoryKey& key,
                    const MemoryEncoder& encoder);
// The same for a file MemoryEncoder::Finish made of `key`.
FsStatus SaveMemory(FileSystem& fs, const std::string& dataDir, const MemoryKey& key,
                    std::string_view bytes);

}  // namespace bq

namespace bq {

enum class MemoryNoteKind { kNone, kDamaged, kOtherPair, kUndone, kNotStored, kPairBusy };

// The report's line for a pair whose run went without its memory, whose memory could
// not be stored, or whose run did nothing because another run of the pair holds it.
std::string MemoryNote(MemoryNoteKind kind, const std::string& source,
                       const std::string& destination);

}  // namespace bq
