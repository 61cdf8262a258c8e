#include "copy/worker_rows.h"

#include <cerrno>
#include <utility>

#include "core/text.h"

namespace bq {

int64_t MakeDirectories(FileSystem& fileSystem, std::string& path, std::string like,
                        std::vector<std::string>* madeNow) {
  if (path.empty())
    return 0;
  const FsStatus made = fileSystem.CreateDir(path, like);
  if (made.ok()) {
    if (madeNow != nullptr)
      madeNow->push_back(path);
    return 1;
  }
  if (made.error() == EEXIST || path.find('/') == std::string::npos)
    return 0;
  const std::string kept = path;
  const std::string keptLike = like;
  CropToDir(path);
  if (path.empty())
    return 0;  // the root itself always exists
  // The two paths climb together; a model that runs out leaves the directory private.
  if (like.find('/') != std::string::npos)
    CropToDir(like);
  else
    like.clear();
  const int64_t above = MakeDirectories(fileSystem, path, like, madeNow);
  if (!fileSystem.CreateDir(kept, keptLike).ok())
    return above;
  if (madeNow != nullptr)
    madeNow->push_back(kept);
  return above + 1;
}

int64_t MakeRowDirectories(FileSystem& fileSystem, const CopySides& sides) {
  std::string dir = DirectoryOf(sides.target);
  return MakeDirectories(fileSystem, dir, DirectoryOf(sides.source));
}

std::unique_ptr<RowOutcome> CopyAhead(FileSystem& fileSystem, const CopySides& sides,
                                      const SeenFile& expected, PipelineWork& work) {
  std::unique_ptr<PreparedCopy> prepared =
      fileSystem.PrepareCopy(sides.source, sides.target, *sides.writtenRoot);
  if (work.stopping)
    return nullptr;
  auto outcome = std::make_unique<RowOutcome>();
  outcome->source = sides.source;
  outcome->target = sides.target;
  // Made first where the copy found them missing (unless another worker has made them
  // since, which one look tells): a naming that would fail costs the journal two records
  // and the file system a look at either side.
  const bool missing = prepared != nullptr && prepared->TargetDirectoryMissing();
  DirIdentity there;
  if (missing && !fileSystem.Identify(DirectoryOf(sides.target), &there).ok())
    outcome->directoriesMade += MakeRowDirectories(fileSystem, sides);
  FsStatus status = fileSystem.CopyPrepared(prepared.get(), sides.source, sides.target, expected);
  if (!status.ok() && !work.stopping) {
    // The usual cause is a directory that does not exist yet, as at a row's turn.
    if (!missing)
      outcome->directoriesMade += MakeRowDirectories(fileSystem, sides);
    status = fileSystem.CopyPrepared(prepared.get(), sides.source, sides.target, expected);
  }
  outcome->named = status.ok();
  // Those made ahead hold the file now: the row reports them. Otherwise they wait for
  // the group's next row, or go.
  if (outcome->named) {
    outcome->directoriesMade += work.directoriesMadeAhead;
    work.directoriesReported = true;
  }
  // The row's turn meets the failure again and asks about it; rows after it wait for the
  // answer, as they would with one thread.
  work.holdBack = !outcome->named;
  return outcome;
}

std::unique_ptr<RowOutcome> DeleteAhead(FileSystem& fileSystem, DeletionSides sides,
                                        const SeenFile& expected, PipelineWork& work) {
  if (work.stopping)
    return nullptr;
  auto outcome = std::make_unique<RowOutcome>();
  if (fileSystem.DeleteFile(sides.path, expected).ok())
    outcome->deleted = std::move(sides);
  // As with a copy: the turn meets the failure again, and nothing new starts before it.
  work.holdBack = !outcome->deleted;
  return outcome;
}

}  // namespace bq
