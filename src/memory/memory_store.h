#pragma once

#include <string>
#include <string_view>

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
};

struct LoadedMemory {
  MemoryState state = MemoryState::kMissing;
  PairMemory memory;  // empty unless kTrusted
  size_t bytes = 0;   // the file's size where trusted: about what the next one takes
};

// The directory below `dataDir` (the program's data directory) that holds the memories.
std::string MemoryDir(const std::string& dataDir);
// Where the memory of the pair `key` names lives: one file per pair of roots.
std::string MemoryPath(const std::string& dataDir, const MemoryKey& key);

// Reads the memory of `key`. Only a whole file of the same roots, devices, inodes, file
// systems and birth times is trusted; every other outcome says why and holds no records.
LoadedMemory LoadMemory(FileSystem& fs, const std::string& dataDir, const MemoryKey& key);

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

enum class MemoryNoteKind { kNone, kDamaged, kOtherPair, kNotStored };

// The report's line for a pair whose run went without its memory, or whose memory could
// not be stored.
std::string MemoryNote(MemoryNoteKind kind, const std::string& source,
                       const std::string& destination);

}  // namespace bq
