#include "memory/memory_store.h"

#include <cerrno>
#include <cstdio>

#include "core/text.h"

namespace bq {
namespace {

// FNV-1a: the file's name only has to tell pairs apart; the key inside decides.
uint64_t NameHash(const MemoryKey& key) {
  uint64_t h = 0xCBF29CE484222325ull;
  auto mix = [&h](const std::string& text) {
    for (char c : text)
      h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    h = (h ^ 0xFF) * 0x100000001B3ull;
  };
  mix(key.sourceRoot);
  mix(key.destinationRoot);
  return h;
}

}  // namespace

std::string MemoryDir(const std::string& dataDir) {
  return WithTrailingSeparator(dataDir) + "memories";
}

std::string MemoryPath(const std::string& dataDir, const MemoryKey& key) {
  char name[32];
  std::snprintf(name, sizeof name, "/%016llx.bqm", static_cast<unsigned long long>(NameHash(key)));
  return MemoryDir(dataDir) + name;
}

LoadedMemory LoadMemory(FileSystem& fs, const std::string& dataDir, const MemoryKey& key) {
  LoadedMemory loaded;
  std::string bytes;
  const FsStatus read = fs.ReadFile(MemoryPath(dataDir, key), &bytes);
  if (!read.ok()) {
    loaded.state = read.error() == ENOENT || read.error() == ENOTDIR ? MemoryState::kMissing
                                                                     : MemoryState::kDamaged;
    return loaded;
  }
  MemoryKey stored;
  PairMemory records;
  const DecodeResult decoded = DecodeMemory(bytes, &stored, &records);
  if (decoded == DecodeResult::kDamaged) {
    loaded.state = MemoryState::kDamaged;
    return loaded;
  }
  // A memory of the earlier form cannot show that its disks are the ones mounted now:
  // it is set aside once, and the run stores one that can.
  if (decoded == DecodeResult::kWithoutVolumes || !(stored == key)) {
    loaded.state = MemoryState::kOtherPair;
    return loaded;
  }
  loaded.state = MemoryState::kTrusted;
  loaded.memory = std::move(records);
  loaded.bytes = bytes.size();
  return loaded;
}

FsStatus SaveMemory(FileSystem& fs, const std::string& dataDir, const MemoryKey& key,
                    const MemoryEncoder& encoder) {
  return SaveMemory(fs, dataDir, key, encoder.Finish(key));
}

FsStatus SaveMemory(FileSystem& fs, const std::string& dataDir, const MemoryKey& key,
                    std::string_view bytes) {
  // The data directory is the user's path (it may pass through a link); the memories'
  // directory is made below it as resolved, where no link is followed.
  std::string resolvedData;
  FsStatus status = fs.ResolveRoot(dataDir, &resolvedData);
  if (!status.ok())
    return status;
  const std::string dir = MemoryDir(resolvedData);
  DirIdentity identity;
  if (!fs.Identify(dir, &identity).ok()) {
    status = fs.CreateDir(dir, resolvedData);
    if (!status.ok() && status.error() != EEXIST)
      return status;
  }
  return fs.WriteFileAtomically(MemoryPath(resolvedData, key), bytes);
}

}  // namespace bq

namespace bq {

std::string MemoryNote(MemoryNoteKind kind, const std::string& source,
                       const std::string& destination) {
  const std::string pair = ": " + source + " <=> " + destination;
  switch (kind) {
    case MemoryNoteKind::kNone:
      return "Nothing deleted, no memory of the last run kept yet" + pair;
    case MemoryNoteKind::kDamaged:
      return "Nothing deleted, the memory of the last run is damaged" + pair;
    case MemoryNoteKind::kOtherPair:
      return "Nothing deleted, the memory of the last run is of other directories" + pair;
    case MemoryNoteKind::kNotStored:
      return "The memory of this run could not be stored" + pair;
  }
  return pair;
}

}  // namespace bq
