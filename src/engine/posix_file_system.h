#pragma once

#include "engine/file_system.h"

namespace bq {

// The file system of the running machine. Stateless; one instance may serve every thread.
class PosixFileSystem : public FileSystem {
 public:
  FsStatus Enumerate(const std::string& dir, std::vector<DirEntry>* entries,
                     DirIdentity* identity) override;
  bool IsDirectory(const std::string& path) override;
  FsStatus ResolvePath(const std::string& path, std::string* resolved) override;
  FsStatus CopyFile(const std::string& source, const std::string& target) override;
  FsStatus DeleteFile(const std::string& path) override;
  FsStatus CreateDir(const std::string& path) override;
  FsStatus RemoveDir(const std::string& path) override;
  int64_t FreeSpace(const std::string& path) override;
};

}  // namespace bq
