// Kept apart from posix_file_system.cpp: resolving a path is a question about names,
// not an operation on entries.

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "engine/posix_file_system.h"

namespace bq {

FsStatus PosixFileSystem::ResolvePath(const std::string& path, std::string* resolved) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (real == nullptr)
    return FsStatus::FromErrno(errno, path);
  *resolved = real.get();
  return FsStatus::Ok();
}

}  // namespace bq
