#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/copy_temporary_name.h"
#include "core/drive_facts.h"
#include "core/fs_status.h"
#include "core/seen_file.h"

namespace bq {

// kLink: a symbolic link, an entry of its own that is never followed. kUnexamined: a
// name the directory lists but whose entry could not be examined (no search
// permission, gone in between): what it is, and so the directory's contents, is unknown.
enum class EntryKind : uint8_t { kFile, kDirectory, kLink, kUnexamined };

// One entry of a directory, as one enumeration pass gives it.
struct DirEntry {
  std::string name;  // as stored, byte for byte
  EntryKind kind = EntryKind::kFile;
  int64_t size = 0;      // files: bytes; links: length of the target text
  int64_t mtimeSec = 0;  // seconds since the epoch, UTC
  int32_t mtimeNsec = 0;
  // Set by FileSystem::ListDirectory for an entry whose kind, size and time are still
  // to be looked up (ExamineEntries); `leftOut` for one that turned out to be none of
  // the kinds above (a FIFO, socket or device), which a level then leaves out.
  bool pending = false;
  bool leftOut = false;
};

// Device and inode of an enumerated directory, so that a scan can refuse to enter a
// directory that is already on its path (a directory mounted again below itself).
struct DirIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  // Whether the directory is the root of a mount, where one is told (a listing says; false
  // where unknown). Not part of the identity: a directory bound again below itself is the
  // root of its second mount and still the same directory.
  bool mountRoot = false;
  bool operator==(const DirIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// What tells one file system from another mounted at the same place, where device and
// inode numbers are alike (two disks taken in turns on one loop device or USB port):
// FileSystem::IdentifyVolume.
struct VolumeIdentity {
  uint64_t fileSystem = 0;  // statfs's f_fsid; 0 where the file system gives none
  bool hasBirth = false;    // whether the file system keeps a directory's birth time
  int64_t birthSec = 0;
  uint32_t birthNsec = 0;
  bool operator==(const VolumeIdentity&) const = default;
};

// Which of a file's numbers (FileFacts::device and inode) still name it once its drive
// is mounted again or the system's cache has let it go: both on a Linux file system, the
// inode alone on NTFS (its drive may come back as another device), neither on FAT and
// exFAT nor on a FUSE mount that names no kind, which number files as they are looked up.
enum class LastingNumbers : uint8_t { kDeviceAndInode, kInode, kNone };

// What one name is in itself (a link is not followed): FileSystem::Examine.
// kUnexamined stands for anything that is no file, link or directory.
struct FileFacts {
  EntryKind kind = EntryKind::kUnexamined;
  uint64_t device = 0;
  uint64_t inode = 0;
  // The mount the name is reached through (a bind mount is a mount of its own); 0 where
  // the system does not tell.
  uint64_t mount = 0;
  int64_t size = 0;
  int64_t mtimeSec = 0;
  int32_t mtimeNsec = 0;
  uint32_t mode = 0;  // permission bits with setuid, setgid and sticky
  uint32_t owner = 0;
  SeenFile Seen() const { return SeenFile::Of(size, mtimeSec, mtimeNsec); }
};

// A directory a FileSystem keeps open for the listings below it; see ListDirectory.
class DirHandle {
 public:
  virtual ~DirHandle() = default;
};

// Where a listing starts from and where it leaves its directory open; see ListDirectory.
struct ListingPlace {
  const DirHandle* parent = nullptr;
  std::unique_ptr<DirHandle>* opened = nullptr;
};

// A file being written. Not thread-safe; one owner.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all of `data` or returns non-OK (ENOSPC for a full disk).
  virtual FsStatus Append(std::string_view data) = 0;
  // Makes the contents durable and closes the file; a write error that the system
  // reports late (at sync or close) comes back here. Call once; a file destroyed
  // without Close is closed without reporting.
  virtual FsStatus Close() = 0;
};

// A file kept open for appending, such as the session log for one record. Not
// thread-safe; one owner. Destroying it closes the file.
class AppendableFile {
 public:
  virtual ~AppendableFile() = default;
  // Appends `bytes` as AppendToFile would, in one write where the system takes it
  // whole: once this returns OK the bytes are the kernel's, kept when the process dies.
  // On failure a regular file is left as it was before the call.
  virtual FsStatus Append(std::string_view bytes) = 0;
};

// A lock that FileSystem::LockFile took; destroying it lets the lock go.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// A copy of one file made ahead of its turn by FileSystem::PrepareCopy: the data and
// attributes are in place, without the target's name. Destroying it discards the copy
// (descriptors closed, any temporary name removed), leaving nothing behind. Owned by
// one thread at a time.
class PreparedCopy {
 public:
  virtual ~PreparedCopy() = default;
  // True when the target's directory did not exist when the copy was made: its naming
  // waits for the directories that a caller makes first.
  virtual bool TargetDirectoryMissing() const { return false; }
  // What Examine would tell of the file under the target's name once CopyPrepared named
  // this copy. False where unknown, so that a journal looks for itself.
  virtual bool MadeFacts(FileFacts* /*facts*/) const { return false; }
};

// The core's only way to the disk. Paths are absolute byte strings joined with "/".
// Implementations are safe to call from any one thread at a time per call site; the
// POSIX one keeps no state and may be shared between threads.
//
// Every call is pure, so that a wrapper cannot compile without a word on each one; see
// FileSystemWrapper.
//
// Links: the user's own paths (IsDirectory, ResolveRoot, FreeSpace) follow symbolic
// links. Every other call works below a pair's root and follows none, in any component
// of its path, the last included: a link met on the way fails the call (ELOOP or
// ENOTDIR), so nothing is read, created, replaced or deleted through one. Such paths
// therefore start with a root as ResolveRoot gave it.
//
// The program's own files (projects.txt, its keeping copy, log.txt) are the user's
// paths too: the calls from ReadFile on follow links where they say so.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The directory `path` names, with every link on the way resolved: the form of a
  // root that the calls below a root accept. On failure returns non-OK.
  virtual FsStatus ResolveRoot(const std::string& path, std::string* resolved) = 0;

  // Lists every entry of `dir` except "." and "..", in the order the system returns
  // them. Links are entries of their own (kLink); FIFOs, sockets and devices are left
  // out; an entry that cannot be examined is listed as kUnexamined. *identity tells the
  // directory's device and inode and whether it is a mount's root. On failure returns
  // non-OK and leaves *entries empty.
  virtual FsStatus Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                             DirIdentity* identity) = 0;
  // Enumerate in two steps, so that the entries of one large directory can be looked up
  // by several threads: lists the names, examines the first `examineUpTo` entries as
  // Enumerate does and marks those after them that need a look `pending`, for
  // ExamineEntries to finish, a slice on any thread. With `place.parent` (the directory
  // holding `dir`, kept open by an earlier listing) the directory is opened from there
  // by its last name, not walked to from the root again; `place.opened`, when given,
  // receives `dir` kept open for the listings below it and for ExamineEntries, or null
  // where the file system keeps no handles. A file system may examine everything at
  // once, as Enumerate, and keep no handle.
  virtual FsStatus ListDirectory(const std::string& dir, std::vector<DirEntry>* entries,
                                 DirIdentity* identity, size_t examineUpTo, ListingPlace place) = 0;
  // Examines the pending entries of [begin, end), a slice of a listing of `dir` whose
  // identity ListDirectory gave (and its handle `kept`, or null): each becomes what
  // Enumerate would have listed, or `leftOut`. Where `dir` is no longer that directory,
  // every one is kUnexamined. Safe to call from several threads at once on slices of one
  // listing.
  virtual void ExamineEntries(const std::string& dir, const DirIdentity& identity,
                              const DirHandle* kept, DirEntry* begin, DirEntry* end) = 0;

  // True when `path` names an existing directory (links followed: a path the user gave).
  virtual bool IsDirectory(const std::string& path) = 0;

  // The device and inode of the directory `path`, reached without links; non-OK when
  // it is no such directory.
  virtual FsStatus Identify(const std::string& path, DirIdentity* identity) = 0;

  // Replaces `target` with a copy of `source`: contents (holes kept), mode bits and
  // modification time; run as root also owner and group. Setuid and setgid bits stay only
  // where owner and group were kept. A link is copied as a link (same target text, its
  // own time). The target's name never holds a partial file.
  // Fails, leaving the target as it is, when the target is not `expected` (checked last,
  // just before the copy takes the target's name; kTargetChanged), when the target is a
  // file its user may not write (EACCES; run as root: a file with no write bit for
  // anyone), when the source is neither a regular file nor a link (kNotRegularFile), and
  // when the source changed or ended early while it was read (kSourceChanged).
  virtual FsStatus CopyFile(const std::string& source, const std::string& target,
                            const SeenFile& expected) = 0;
  // CopyFile that tells in *made what it left under the target's name, as Examine would
  // after it; *made stays as it was where the copy cannot tell.
  virtual FsStatus CopyFileTelling(const std::string& source, const std::string& target,
                                   const SeenFile& expected, FileFacts* made) = 0;
  // A copy made ahead of its turn, for a pipeline: CopyPrepared names it later. Copies
  // the regular file `source` (data, mode, times, as root owner and group) into a file
  // without a name in the directory of `target` or, where that does not exist yet, in
  // the nearest existing directory above it, never above `stagingRoot` (the root of the
  // side the copy writes to); where the file system cannot hold a file without a name,
  // under a temporary name there. Every failure stays inside the result and is never
  // reported: the copy at the row's turn meets it again; a link or anything but a
  // regular file gives such an unusable result; nullptr from a file system that prepares
  // nothing. Thread-safe: workers call it while the copy's own thread calls the others.
  // Whether PrepareCopy ever prepares anything, so that a copy over a file system that
  // does not starts no thread for it.
  virtual bool PreparesCopies() const = 0;
  virtual std::unique_ptr<PreparedCopy> PrepareCopy(const std::string& source,
                                                    const std::string& target,
                                                    const std::string& stagingRoot) = 0;
  // CopyFile for the row whose copy PrepareCopy made, with the same result and the same
  // last checks of the target, naming the prepared file instead of copying again. Where
  // `prepared` is null, failed, was prepared for other paths, is already named, or is
  // stale (`source` now names another file, or one changed since it was read), or cannot
  // be named from where it lies (another file system between), this is CopyFile itself.
  // A failure before the naming (the target's directory does not exist yet) leaves it
  // unspent, to be offered again; any other outcome spends it.
  virtual FsStatus CopyPrepared(PreparedCopy* prepared, const std::string& source,
                                const std::string& target, const SeenFile& expected) = 0;
  // Removes the file or link `path` (never what a link names); fails with
  // kTargetChanged, removing nothing, when it is not `expected`.
  virtual FsStatus DeleteFile(const std::string& path, const SeenFile& expected) = 0;
  // Creates the one directory `path` with the mode of directory `likeDir` (run as root
  // also its owner and group; otherwise with full access for its creator, who must fill
  // it); 0700 when `likeDir` cannot be examined.
  virtual FsStatus CreateDir(const std::string& path, const std::string& likeDir) = 0;
  virtual FsStatus RemoveDir(const std::string& path) = 0;

  // Bytes free to an ordinary user on the volume holding `path`; -1 when unknown.
  virtual int64_t FreeSpace(const std::string& path) = 0;
  // Whether the volume holding `path` (links followed, as FreeSpace) is served by a
  // process of its own, each call a round trip to it (FUSE: exfat-fuse, ntfs-3g, fusefat,
  // sshfs); false where unknown.
  virtual bool ServedByProcess(const std::string& path) = 0;

  // Removes the file or link `path` (never what a link names) when its name is a copy's
  // temporary name (IsCopyTemporaryName) whose owner is no longer at work: a run killed
  // before it renamed its copy. Anything else, and a name of a run that may still be
  // copying, is left as it is (OK).
  virtual FsStatus RemoveLeftoverCopy(const std::string& path) = 0;
  // Descriptors this process may still open before the system refuses one (EMFILE):
  // the soft limit less those open now, at the time of the call; -1 when there is no
  // known bound.
  virtual int64_t SpareDescriptors() = 0;

  // Reads the regular file at `path` into *contents. Non-OK with ENOENT or ENOTDIR
  // when there is no such file, with another error when it exists but cannot be read
  // (a directory, a FIFO or a device counts as unreadable: reading one blocks or never
  // ends). *contents is empty on failure.
  virtual FsStatus ReadFile(const std::string& path, std::string* contents) = 0;
  // ReadFile of no more than the first `most` bytes, for a caller that needs only a
  // file's head.
  virtual FsStatus ReadFileStart(const std::string& path, size_t most, std::string* contents) = 0;
  // Creates `path` anew for writing, truncating an existing file.
  // On failure stores nullptr in *file.
  virtual FsStatus NewWritableFile(const std::string& path,
                                   std::unique_ptr<WritableFile>* file) = 0;
  // Creates a new file with a name of its own in the directory of `target`, the name
  // beginning with target's base name, and stores its path in *tempPath. Never opens
  // an existing file, so two processes never share one; when `target` exists the new
  // file takes its mode. On failure stores nullptr in *file and leaves *tempPath empty.
  virtual FsStatus NewTempFileBeside(const std::string& target, std::unique_ptr<WritableFile>* file,
                                     std::string* tempPath) = 0;
  // Puts `from` in the place of `to` in one step: `to` names the old file or the new
  // one, never a partial file.
  virtual FsStatus RenameFile(const std::string& from, const std::string& to) = 0;
  virtual FsStatus RemoveFile(const std::string& path) = 0;
  // Makes the names in the directory `dir` durable, so that a rename into it survives a
  // power cut. A file system whose directories cannot be synced returns OK.
  virtual FsStatus SyncDirectory(const std::string& dir) = 0;
  // Replaces the file `path` with one holding `bytes`, so that `path` names the old file
  // or the whole new one, never a part, and the new one survives a power cut once this
  // returns OK: a temporary file beside it (NewTempFileBeside, taking the old file's
  // mode), written, synced and closed, renamed over `path`, and the directory synced. A
  // link at `path` is replaced, not followed (FollowLinks first for that). `bytes` is
  // asked for once, and only once the temporary file exists, so that making it (with
  // messages of its own) is spared a write that cannot begin. On failure up to the
  // rename, the old file stays as it was and nothing is left beside it; where only the
  // directory's sync fails, the new file has the name but may lose it in a power cut.
  // Built on the calls above, so that a wrapper that breaks them breaks it too.
  FsStatus WriteFileAtomically(const std::string& path,
                               const std::function<std::string_view()>& bytes);
  FsStatus WriteFileAtomically(const std::string& path, std::string_view bytes) {
    return WriteFileAtomically(path, [bytes] { return bytes; });
  }
  // The path that a write through `path` must replace: `path` itself, or, when it is a
  // symbolic link, the link's target (a relative one read from the link's directory),
  // followed along a chain of links. A name that does not exist (also a link's missing
  // target) is given as it is, to be created. Non-OK with ELOOP for a chain that never
  // ends; *target is then empty.
  virtual FsStatus FollowLinks(const std::string& path, std::string* target) = 0;
  // Puts a copy of the regular file `from` in the place of `to` in one step, with the
  // mode of `from`; a file at `to` is replaced. Non-OK, `to` left as it was and nothing
  // left beside it, when `from` cannot be read (ENOENT when it does not exist) or the
  // copy cannot be written.
  virtual FsStatus KeepCopy(const std::string& from, const std::string& to) = 0;
  // Appends `bytes` to the file at `path`, creating the file when it is missing, and
  // closes it again before returning: no handle outlives the call. An existing file is
  // never truncated or replaced. Non-OK when the file cannot be opened, written or
  // closed; a regular file is then left as it was before the call (a partly written
  // tail is cut off again).
  virtual FsStatus AppendToFile(const std::string& path, std::string_view bytes) = 0;
  // The file at `path` opened once for many AppendToFile calls, created when missing,
  // never truncated. On failure stores nullptr in *file.
  virtual FsStatus OpenAppendable(const std::string& path,
                                  std::unique_ptr<AppendableFile>* file) = 0;

  // What keeping replaced and deleted files in a trash, and putting them back, needs.
  // Every path is reached without links, as below a root. A file system that cannot do
  // one refuses it (ENOSYS), so that it keeps nothing rather than deleting for good.
  //
  // The facts of the name `path` itself; ENOENT when there is none.
  virtual FsStatus Examine(const std::string& path, FileFacts* facts) = 0;
  // Gives the file or link `path` the second name `newPath`, replacing nothing (EEXIST);
  // EXDEV across file systems, EPERM or EOPNOTSUPP where the file system has no hard links.
  virtual FsStatus LinkAs(const std::string& path, const std::string& newPath) = 0;
  // Renames the file, link or directory `path` to `newPath` in one step, replacing
  // nothing (EEXIST); EXDEV across file systems. What moves keeps its modification time,
  // also where the file system gives a renamed file the time of its rename (fusefat).
  virtual FsStatus MoveTo(const std::string& path, const std::string& newPath) = 0;
  // MoveTo that tells in *moved what `newPath` holds once moved, as Examine would, looked
  // at through the directory it went into rather than by walking the path again; *moved
  // stays as it was where the look fails after the move.
  virtual FsStatus MoveToTelling(const std::string& path, const std::string& newPath,
                                 FileFacts* moved) = 0;
  // Creates the file `path` (mode 0600) holding `contents`, only while the name is free
  // (EEXIST otherwise, a link under the name included). A file that could not be
  // written whole is removed again.
  virtual FsStatus CreateExclusive(const std::string& path, std::string_view contents) = 0;
  // Creates the one directory `path` with exactly the permission bits `mode`; EEXIST
  // when the name is taken.
  virtual FsStatus MakeDirectory(const std::string& path, uint32_t mode) = 0;
  // The user the process acts as, whose trash directories are named after it.
  virtual uint32_t UserId() = 0;
  // Takes the lock of the existing file or directory `path`, reached without links, for
  // *lock alone: held until *lock is destroyed or the process ends, however it ends, so
  // that a killed process never leaves it taken. Never waits: EWOULDBLOCK where anyone
  // else holds it, another process or another lock of this one. On failure stores
  // nullptr in *lock.
  virtual FsStatus LockFile(const std::string& path, std::unique_ptr<FileLock>* lock) = 0;

  // The file system that holds the directory `path` (reached without links) and that
  // directory's birth time, where the file system keeps one; non-OK when it is no such
  // directory.
  virtual FsStatus IdentifyVolume(const std::string& path, VolumeIdentity* identity) = 0;
  // What the drive holding the directory `dir` (reached without links) cannot hold; nothing
  // known where its format is none of the drives' or cannot be told, or `dir` is no
  // directory. Costs a statfs, on a FUSE drive that names no kind a listing or two: a
  // caller asks once per root, never per entry.
  virtual DriveFacts DriveFactsOf(const std::string& dir) = 0;
  // Which numbers last of the files in the directory `dir`; kDeviceAndInode where that
  // cannot be learnt. Costs a statfs, and on FUSE a read of the mount table.
  virtual LastingNumbers NumbersThatLast(const std::string& dir) = 0;
};

// Forwards every call to another FileSystem, the faster ways included, so that a wrapper
// overrides only the calls it changes. Does not own `target`. A wrapper that changes a
// narrow call (Enumerate, CopyFile, AppendToFile) overrides its faster ways too, or, in
// a test double, takes NarrowCallsWrapper, which sends them through the narrow ones.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem* target) : target_(target) {}

  FsStatus ResolveRoot(const std::string& path, std::string* resolved) override {
    return target_->ResolveRoot(path, resolved);
  }
  FsStatus Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                     DirIdentity* identity) override {
    return target_->Enumerate(dir, entries, identity);
  }
  FsStatus ListDirectory(const std::string& dir, std::vector<DirEntry>* entries,
                         DirIdentity* identity, size_t examineUpTo, ListingPlace place) override {
    return target_->ListDirectory(dir, entries, identity, examineUpTo, place);
  }
  void ExamineEntries(const std::string& dir, const DirIdentity& identity, const DirHandle* kept,
                      DirEntry* begin, DirEntry* end) override {
    target_->ExamineEntries(dir, identity, kept, begin, end);
  }
  bool IsDirectory(const std::string& path) override { return target_->IsDirectory(path); }
  FsStatus Identify(const std::string& path, DirIdentity* identity) override {
    return target_->Identify(path, identity);
  }
  FsStatus CopyFile(const std::string& source, const std::string& target,
                    const SeenFile& expected) override {
    return target_->CopyFile(source, target, expected);
  }
  FsStatus CopyFileTelling(const std::string& source, const std::string& target,
                           const SeenFile& expected, FileFacts* made) override {
    return target_->CopyFileTelling(source, target, expected, made);
  }
  bool PreparesCopies() const override { return target_->PreparesCopies(); }
  std::unique_ptr<PreparedCopy> PrepareCopy(const std::string& source, const std::string& target,
                                            const std::string& stagingRoot) override {
    return target_->PrepareCopy(source, target, stagingRoot);
  }
  FsStatus CopyPrepared(PreparedCopy* prepared, const std::string& source,
                        const std::string& target, const SeenFile& expected) override {
    return target_->CopyPrepared(prepared, source, target, expected);
  }
  FsStatus DeleteFile(const std::string& path, const SeenFile& expected) override {
    return target_->DeleteFile(path, expected);
  }
  FsStatus CreateDir(const std::string& path, const std::string& likeDir) override {
    return target_->CreateDir(path, likeDir);
  }
  FsStatus RemoveDir(const std::string& path) override { return target_->RemoveDir(path); }
  int64_t FreeSpace(const std::string& path) override { return target_->FreeSpace(path); }
  bool ServedByProcess(const std::string& path) override { return target_->ServedByProcess(path); }
  FsStatus RemoveLeftoverCopy(const std::string& path) override {
    return target_->RemoveLeftoverCopy(path);
  }
  int64_t SpareDescriptors() override { return target_->SpareDescriptors(); }
  FsStatus ReadFile(const std::string& path, std::string* contents) override {
    return target_->ReadFile(path, contents);
  }
  FsStatus ReadFileStart(const std::string& path, size_t most, std::string* contents) override {
    return target_->ReadFileStart(path, most, contents);
  }
  FsStatus NewWritableFile(const std::string& path, std::unique_ptr<WritableFile>* file) override {
    return target_->NewWritableFile(path, file);
  }
  FsStatus NewTempFileBeside(const std::string& target, std::unique_ptr<WritableFile>* file,
                             std::string* tempPath) override {
    return target_->NewTempFileBeside(target, file, tempPath);
  }
  FsStatus RenameFile(const std::string& from, const std::string& to) override {
    return target_->RenameFile(from, to);
  }
  FsStatus RemoveFile(const std::string& path) override { return target_->RemoveFile(path); }
  FsStatus SyncDirectory(const std::string& dir) override { return target_->SyncDirectory(dir); }
  FsStatus FollowLinks(const std::string& path, std::string* target) override {
    return target_->FollowLinks(path, target);
  }
  FsStatus KeepCopy(const std::string& from, const std::string& to) override {
    return target_->KeepCopy(from, to);
  }
  FsStatus AppendToFile(const std::string& path, std::string_view bytes) override {
    return target_->AppendToFile(path, bytes);
  }
  FsStatus OpenAppendable(const std::string& path, std::unique_ptr<AppendableFile>* file) override {
    return target_->OpenAppendable(path, file);
  }
  FsStatus Examine(const std::string& path, FileFacts* facts) override {
    return target_->Examine(path, facts);
  }
  FsStatus LinkAs(const std::string& path, const std::string& newPath) override {
    return target_->LinkAs(path, newPath);
  }
  FsStatus MoveTo(const std::string& path, const std::string& newPath) override {
    return target_->MoveTo(path, newPath);
  }
  FsStatus MoveToTelling(const std::string& path, const std::string& newPath,
                         FileFacts* moved) override {
    return target_->MoveToTelling(path, newPath, moved);
  }
  FsStatus CreateExclusive(const std::string& path, std::string_view contents) override {
    return target_->CreateExclusive(path, contents);
  }
  FsStatus MakeDirectory(const std::string& path, uint32_t mode) override {
    return target_->MakeDirectory(path, mode);
  }
  uint32_t UserId() override { return target_->UserId(); }
  FsStatus LockFile(const std::string& path, std::unique_ptr<FileLock>* lock) override {
    return target_->LockFile(path, lock);
  }
  FsStatus IdentifyVolume(const std::string& path, VolumeIdentity* identity) override {
    return target_->IdentifyVolume(path, identity);
  }
  DriveFacts DriveFactsOf(const std::string& dir) override { return target_->DriveFactsOf(dir); }
  LastingNumbers NumbersThatLast(const std::string& dir) override {
    return target_->NumbersThatLast(dir);
  }

 protected:
  FileSystem& Target() { return *target_; }

 private:
  FileSystem* target_;
};

// A call added to the port and not forwarded above leaves the wrapper abstract.
static_assert(!std::is_abstract_v<FileSystemWrapper>, "FileSystemWrapper must forward every call");

}  // namespace bq
