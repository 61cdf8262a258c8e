#include "memory/memory_store.h"

#include <cerrno>
#include <climits>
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
    // A closing byte after each root makes the place of the split count: "/a" with "/b/c" would
    // otherwise mix the same bytes as "/a/b" with "/c".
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

namespace {

std::string PairFile(const std::string& dataDir, const MemoryKey& key, const char* extension) {
  char name[40];
  std::snprintf(name, sizeof name, "/%016llx.%s", static_cast<unsigned long long>(NameHash(key)),
                extension);
  return MemoryDir(dataDir) + name;
}

// The data directory is the user's path (it may pass through a link); the memories'
// directory is made below it as resolved, where no link is followed. `*resolvedData`:
// the data directory as resolved.
FsStatus MakeMemoryDir(FileSystem& fs, const std::string& dataDir, std::string* resolvedData) {
  FsStatus status = fs.ResolveRoot(dataDir, resolvedData);
  if (!status.ok())
    return status;
  const std::string dir = MemoryDir(*resolvedData);
  DirIdentity identity;
  if (!fs.Identify(dir, &identity).ok()) {
    status = fs.CreateDir(dir, *resolvedData);
    if (!status.ok() && status.error() != EEXIST)
      return status;
  }
  return FsStatus::Ok();
}

}  // namespace

std::string MemoryPath(const std::string& dataDir, const MemoryKey& key) {
  return PairFile(dataDir, key, "bqm");
}

std::string PairLockPath(const std::string& dataDir, const MemoryKey& key) {
  return PairFile(dataDir, key, "lock");
}

std::string UndoneMarkPath(const std::string& dataDir, const MemoryKey& key) {
  return PairFile(dataDir, key, "undone");
}

FsStatus LockPair(FileSystem& fs, const std::string& dataDir, const MemoryKey& key,
                  std::unique_ptr<FileLock>* lock) {
  lock->reset();
  std::string resolvedData;
  if (FsStatus status = MakeMemoryDir(fs, dataDir, &resolvedData); !status.ok())
    return status;
  // The lock file stays: removing it could let a run lock a new file of the same name
  // while another still holds the old one.
  const std::string path = PairLockPath(resolvedData, key);
  if (FsStatus status = fs.CreateExclusive(path, {}); !status.ok() && status.error() != EEXIST)
    return status;
  return fs.LockFile(path, lock);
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
  FileFacts mark;
  loaded.undoneMark = fs.Examine(UndoneMarkPath(dataDir, key), &mark).ok();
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
  if (loaded.undoneMark) {
    loaded.state = MemoryState::kUndone;
    return loaded;
  }
  loaded.state = MemoryState::kTrusted;
  loaded.memory = std::move(records);
  loaded.bytes = bytes.size();
  return loaded;
}

namespace {

// Whether `path` lies below `root`; "" is the file system's root.
bool Holds(const std::string& root, const std::string& path) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

// The two roots a memory file names, read from its head: a large pair's memory runs to
// tens of megabytes, and an undo looks at every memory kept. The whole file is read
// only where roots longer than any path fill the head.
bool ReadMemoryRoots(FileSystem& fs, const std::string& path, MemoryKey* key) {
  constexpr size_t kHead = 2 * (PATH_MAX + 16) + 64;
  std::string bytes;
  if (!fs.ReadFileStart(path, kHead, &bytes).ok())
    return false;
  if (DecodeMemoryRoots(bytes, &key->sourceRoot, &key->destinationRoot))
    return true;
  return bytes.size() == kHead && fs.ReadFile(path, &bytes).ok() &&
         DecodeMemoryRoots(bytes, &key->sourceRoot, &key->destinationRoot);
}

}  // namespace

FsStatus DistrustMemories(FileSystem& fs, const std::string& givenDataDir,
                          const std::vector<std::string>& paths) {
  // The marks are made where no link is followed, as the memories are stored.
  std::string dataDir;
  if (!fs.ResolveRoot(givenDataDir, &dataDir).ok())
    return FsStatus::Ok();  // no data directory, so no memory either
  const std::string dir = MemoryDir(dataDir);
  std::vector<DirEntry> entries;
  DirIdentity identity;
  if (!fs.Enumerate(dir, &entries, &identity).ok())
    return FsStatus::Ok();  // no memory kept yet
  FsStatus first = FsStatus::Ok();
  constexpr std::string_view kExtension = ".bqm";
  for (const DirEntry& entry : entries) {
    const std::string& name = entry.name;
    if (entry.kind != EntryKind::kFile || name.size() <= kExtension.size() ||
        name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0)
      continue;
    MemoryKey key;
    if (!ReadMemoryRoots(fs, dir + "/" + name, &key))
      continue;
    bool touched = false;
    for (size_t i = 0; i < paths.size() && !touched; ++i)
      touched = Holds(key.sourceRoot, paths[i]) || Holds(key.destinationRoot, paths[i]);
    if (!touched)
      continue;
    const FsStatus marked = fs.CreateExclusive(UndoneMarkPath(dataDir, key), {});
    if (!marked.ok() && marked.error() != EEXIST && first.ok())
      first = marked;
  }
  return first;
}

FsStatus RemoveUndoneMark(FileSystem& fs, const std::string& dataDir, const MemoryKey& key) {
  std::string resolvedData;
  if (FsStatus status = fs.ResolveRoot(dataDir, &resolvedData); !status.ok())
    return status;
  return fs.RemoveFile(UndoneMarkPath(resolvedData, key));
}

FsStatus SaveMemory(FileSystem& fs, const std::string& dataDir, const MemoryKey& key,
                    const MemoryEncoder& encoder) {
  return SaveMemory(fs, dataDir, key, encoder.Finish(key));
}

FsStatus SaveMemory(FileSystem& fs, const std::string& dataDir, const MemoryKey& key,
                    std::string_view bytes) {
  std::string resolvedData;
  if (FsStatus status = MakeMemoryDir(fs, dataDir, &resolvedData); !status.ok())
    return status;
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
    case MemoryNoteKind::kUndone:
      return "Nothing deleted, the last run was undone" + pair;
    case MemoryNoteKind::kNotStored:
      return "The memory of this run could not be stored" + pair;
    case MemoryNoteKind::kPairBusy:
      return "Another run of this pair is going on" + pair;
  }
  return pair;
}

}  // namespace bq
