#pragma once

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>

#include "engine/file_system.h"

namespace bq::testing {

// Forwards to a real file system but fails the calls on the paths a test names, with
// the error it names: what root cannot provoke with chmod.
class FaultFileSystem : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  std::set<std::string> failEnumerate, failCopy, failDelete, failCreateDir, failRemoveDir;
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
    return status;
  }
  FsStatus CopyFile(const std::string& source, const std::string& target) override {
    if (Named(failCopy, source) || Named(failCopy, target)) {
      return FsStatus::FromErrno(error, target);
    }
    return FileSystemWrapper::CopyFile(source, target);
  }
  FsStatus DeleteFile(const std::string& path) override {
    if (Named(failDelete, path))
      return FsStatus::FromErrno(error, path);
    return FileSystemWrapper::DeleteFile(path);
  }
  FsStatus CreateDir(const std::string& path) override {
    if (Named(failCreateDir, path))
      return FsStatus::FromErrno(error, path);
    return FileSystemWrapper::CreateDir(path);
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
