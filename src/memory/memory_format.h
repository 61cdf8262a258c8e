#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"
#include "memory/memory_record.h"
#include "memory/pair_memory.h"

namespace bq {

// Which pair a memory belongs to: both roots as ResolveRoot gave them (without the
// trailing separator), the device and inode of each, so that a directory put in the
// place of a root is not taken for it, and the file system of each with the root's birth
// time, so that another disk mounted at the same place (the same numbers again) is not.
struct MemoryKey {
  std::string sourceRoot;
  std::string destinationRoot;
  DirIdentity sourceIdentity;
  DirIdentity destinationIdentity;
  VolumeIdentity sourceVolume = {};
  VolumeIdentity destinationVolume = {};
  bool operator==(const MemoryKey&) const = default;
};

// Writes records in the memory's own compact form: each path shares what it can with
// the one before, and the destination's path, size and time take room only where they
// differ from the source's. Not thread-safe.
class MemoryEncoder {
 public:
  void Add(std::string_view sourceRel, std::string_view destinationRel, SideValues source,
           SideValues destination);
  void Add(const MemoryRecord& record) {
    Add(record.sourceRel, record.DestinationRel(), record.source, record.destination);
  }
  // Makes room for about `bytes` of records (a memory's earlier size), so that a large
  // memory is not moved as it grows.
  void Reserve(size_t bytes);
  uint64_t Count() const { return count_; }
  // An empty encoder for the records that follow this one's in the same file (see
  // Finish below): its first path shares what it can with this one's last.
  MemoryEncoder Continuation() const;
  // The whole file: header, the records added, checksum.
  std::string Finish(const MemoryKey& key) const;
  // The whole file of this encoder's records followed by those of `more`, a
  // Continuation of it, so that a large set of records is not copied to add a few.
  std::string Finish(const MemoryKey& key, const MemoryEncoder& more) const;

 private:
  std::string Finish(const MemoryKey& key, uint64_t count, std::string_view more) const;

  std::string body_;
  std::string previous_;
  uint64_t count_ = 0;
};

// kWithoutVolumes: whole, but of the form written before the file systems and exact
// times were recorded; *key holds no volumes, and nothing shows that the disks are the
// same.
enum class DecodeResult { kOk, kWithoutVolumes, kDamaged };

// Reads what MemoryEncoder::Finish wrote, or the form before it. Anything else (cut
// short, altered, another format) is kDamaged, with *key and *records left empty.
DecodeResult DecodeMemory(std::string_view bytes, MemoryKey* key, PairMemory* records);
// Reads only the roots of what MemoryEncoder::Finish wrote (or the form before it), without
// checking the rest: false where `bytes` begin with no memory's header.
bool DecodeMemoryRoots(std::string_view bytes, std::string* sourceRoot,
                       std::string* destinationRoot);

}  // namespace bq
