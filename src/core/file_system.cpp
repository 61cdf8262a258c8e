#include "core/file_system.h"

#include "core/text.h"

namespace bq {
namespace {

// The directory whose entry names `path`: "/" for a name at the top, "." for one without
// a directory.
std::string DirectoryHolding(const std::string& path) {
  if (path.find('/') == std::string::npos)
    return ".";
  const std::string dir = DirectoryOf(path);
  return dir.empty() ? "/" : dir;
}

}  // namespace

FsStatus FileSystem::WriteFileAtomically(const std::string& path,
                                         const std::function<std::string_view()>& bytes) {
  std::unique_ptr<WritableFile> file;
  std::string tempPath;
  FsStatus status = NewTempFileBeside(path, &file, &tempPath);
  if (!status.ok())
    return status;
  status = file->Append(bytes());
  // Closed whatever the write gave: a late write error (at sync or close) still counts.
  const FsStatus closed = file->Close();
  file.reset();
  if (status.ok())
    status = closed;
  if (status.ok())
    status = RenameFile(tempPath, path);
  if (!status.ok()) {
    RemoveFile(tempPath);
    return status;
  }
  // Without it a power cut can leave the directory naming the old file, or none.
  return SyncDirectory(DirectoryHolding(path));
}

}  // namespace bq
