#pragma once

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>

#include "core/file_system.h"

namespace bq::testing {

// Forwards to a real file system but fails the calls on the paths a test names, with
// the error it names: what root cannot provoke with chmod.
class FaultFileSystem : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  std::set<std::string> failEnumerate, failCopy, failDelete, failCreateDir, failRemoveDir;
  // Entries listed as the system lists a name it cannot stat (gone in between, or no
  // search permission on its directory, which root always has).
  std::set<std::string> unexamined;
  int error = EACCES;
  // The order of a listing, which a real directory does not let a test choose: as the
  // directory gives it, or by stored name, byte for byte, upwards or downwards.
  enum class Order { kAsListed, kByName, kByNameDownwards };
  Order order = Order::kAsListed;

  FsStatus Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                     DirIdentity* identity) override {
    if (Named(failEnumerate, dir)) {
      entries->clear();
      return FsStatus::FromErrno(error, dir);
    }
    const FsStatus status = FileSystemWrapper::Enumerate(dir, entries, identity);
    if (order != Order::kAsListed) {
      std::sort(entries->begin(), entries->end(), [this](const DirEntry& a, const DirEntry& b) {
        return order == Order::kByName ? a.name < b.name : b.name < a.name;
      });
    }
    const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
    for (DirEntry& entry : *entries) {
      if (unexamined.count(prefix + entry.name))
        entry = DirEntry{entry.name, EntryKind::kUnexamined};
    }
    return status;
  }
  FsStatus CopyFile(const std::string& source, const std::string& target,
                    const SeenFile& expected) override {
    if (Named(failCopy, source) || Named(failCopy, target)) {
      return FsStatus::FromErrno(error, target);
    }
    return FileSystemWrapper::CopyFile(source, target, expected);
  }
  FsStatus DeleteFile(const std::string& path, const SeenFile& expected) override {
    if (Named(failDelete, path))
      return FsStatus::FromErrno(error, path);
    return FileSystemWrapper::DeleteFile(path, expected);
  }
  FsStatus CreateDir(const std::string& path, const std::string& likeDir) override {
    if (Named(failCreateDir, path))
      return FsStatus::FromErrno(error, path);
    return FileSystemWrapper::CreateDir(path, likeDir);
  }
  FsStatus RemoveDir(const std::string& path) override {
    if (Named(failRemoveDir, path))
      return FsStatus::FromErrno(error, path);
    return FileSystemWrapper::RemoveDir(path);
  }

 private:
  // A name matches with or without its trailing "/".
  static bool Named(const std::set<std::string>& names, std::string path) {
    if (names.count(path))
      return true;
    if (!path.empty() && path.back() == '/')
      path.pop_back();
    return names.count(path) > 0;
  }
};

}  // namespace bq::testing
