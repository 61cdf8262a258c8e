#include "projects/projects_file.h"

#include <cerrno>
#include <memory>

#include "projects/projects_format.h"
#include "projects/projects_lock.h"
#include "projects/projects_messages.h"
#include "projects/tree_merge.h"

namespace bq {

std::string SaveProjectsErrorMessage(std::string_view programDir) {
  std::string text = "There was a serious disk error. Attempted to create file ";
  text += programDir;
  text += "/projects.txt";
  return text;
}

ProjectsFile::ProjectsFile(std::string programDir, ProjectTree* tree, MessageSink* sink,
                           FileSystem* fileSystem)
    : programDir_(std::move(programDir)), tree_(tree), sink_(sink), fileSystem_(fileSystem) {
  while (!programDir_.empty() && programDir_.back() == '/')
    programDir_.pop_back();
}

void ProjectsFile::LoadProjects() {
  Load(/*convertOldLayout=*/true);
}

void ProjectsFile::Load(bool convertOldLayout) {
  tree_->Clear();
  damaged_ = false;
  storedText_.reset();
  fileBytes_.reset();
  if (Read(convertOldLayout))
    return;
  sink_->ShowMessage(kReadProjectsErrorMessage);
  damaged_ = true;
  // What was read stays, so that an unchanged tree is never written over the file.
  storedText_ = TreeText();
}

bool ProjectsFile::Read(bool convertOldLayout) {
  std::string bytes;
  FsStatus status = fileSystem_->ReadFile(ProjectsPath(), &bytes);
  if (!status.ok())
    return status.error() == ENOENT || status.error() == ENOTDIR;
  fileBytes_ = bytes;
  switch (ReadProjectsText(bytes, tree_)) {
    case ProjectsReadResult::kLoaded:
      storedText_ = TreeText();
      return true;
    case ProjectsReadResult::kReadError:
      return false;
    case ProjectsReadResult::kOldLayout:
      // Only after a conversion: the file was replaced again in between. Converting
      // once more could go on for ever.
      if (!convertOldLayout)
        return false;
      sink_->ShowMessage(kUpdateProjectsFileMessage);
      ConvertOldProjectsFile();
      return true;
  }
  return false;
}

std::string ProjectsFile::TreeText() const {
  QuietSink quiet;
  return FormatProjectsText(*tree_, quiet);
}

bool ProjectsFile::TreeChanged() const {
  if (!storedText_)
    return true;
  return TreeText() != *storedText_;
}

void ProjectsFile::SaveChangedProjects() {
  if (TreeChanged())
    SaveProjects();
}

bool ProjectsFile::TakeInChangedFile(MessageSink& sink) {
  if (!watchOthers_)
    return false;
  std::string bytes;
  // A file gone or unreadable holds nothing to keep; the save then reports what it meets.
  if (!fileSystem_->ReadFile(ProjectsPath(), &bytes).ok() || bytes == fileBytes_)
    return false;
  ProjectTree saved;
  if (ReadProjectsText(bytes, &saved) != ProjectsReadResult::kLoaded)
    return false;
  // What this window last read or wrote tells a node it deleted from one the other
  // window added.
  ProjectTree base;
  const bool baseRead =
      fileBytes_ && ReadProjectsText(*fileBytes_, &base) == ProjectsReadResult::kLoaded;
  fileBytes_ = std::move(bytes);
  // The file read whole: its backup is no longer what the damaged one needed.
  damaged_ = false;
  sink.ShowMessage(kProjectsChangedMessage);
  return AddMissingNodes(*tree_, saved, baseRead ? &base : nullptr);
}

void ProjectsFile::SaveProjects() {
  HeldMessages held(sink_);
  bool extended = false;
  bool saved = false;
  {
    const std::unique_ptr<FileLock> lock = LockProjectsFile(*fileSystem_, programDir_);
    extended = TakeInChangedFile(held);
    std::string target;
    saved = fileSystem_->FollowLinks(ProjectsPath(), &target).ok();
    if (saved && damaged_) {
      // The part that could be read must not be all that is left of the file.
      FsStatus kept = fileSystem_->KeepCopy(ProjectsPath(), BackupPath());
      saved = kept.ok() || kept.error() == ENOENT;
    }
    if (saved)
      saved = Write(target, held);
  }
  if (extended && onTreeExtended_)
    onTreeExtended_();
  held.Release();
  if (!saved) {
    sink_->ShowMessage(SaveProjectsErrorMessage(programDir_));
    return;
  }
  damaged_ = false;
}

bool ProjectsFile::Write(const std::string& target, MessageSink& sink) {
  std::string text;
  // Formatting shows the filter messages, which a file that cannot be created spares.
  const FsStatus written = fileSystem_->WriteFileAtomically(target, [&]() -> std::string_view {
    text = FormatProjectsText(*tree_, sink);
    return text;
  });
  if (!written.ok())
    return false;
  fileBytes_ = text;
  storedText_ = std::move(text);
  return true;
}

void ProjectsFile::ConvertOldProjectsFile() {
  bool converted = false;
  {
    const std::unique_ptr<FileLock> lock = LockProjectsFile(*fileSystem_, programDir_);
    converted = WriteConversion();
  }
  if (!converted) {
    FailConversion();
    return;
  }
  Load(/*convertOldLayout=*/false);
}

bool ProjectsFile::WriteConversion() {
  std::string oldBytes;
  if (!fileSystem_->ReadFile(ProjectsPath(), &oldBytes).ok())
    return false;
  std::unique_ptr<WritableFile> file;
  if (!fileSystem_->NewWritableFile(ConversionPath(), &file).ok())
    return false;
  std::string converted;
  bool done = ConvertOldProjectsText(oldBytes, &converted);
  done = done && file->Append(converted).ok();
  done = file->Close().ok() && done;
  file.reset();
  return done && PutConversionInPlace();
}

bool ProjectsFile::PutConversionInPlace() {
  // Renaming does "copy over projects.txt, delete tmpfile.dat" in one step:
  // projects.txt holds the old layout or the whole new one, never a part. A link
  // receives it in its target, which stays where the user keeps it.
  std::string target;
  if (!fileSystem_->FollowLinks(ProjectsPath(), &target).ok())
    return false;
  FsStatus moved = fileSystem_->RenameFile(ConversionPath(), target);
  if (moved.ok())
    return true;
  // A target on another file system takes a copy, made beside it and renamed there.
  if (target == ProjectsPath() || moved.error() != EXDEV)
    return false;
  if (!fileSystem_->KeepCopy(ConversionPath(), target).ok())
    return false;
  fileSystem_->RemoveFile(ConversionPath());
  return true;
}

void ProjectsFile::FailConversion() {
  fileSystem_->RemoveFile(ConversionPath());
  // The empty tree must never reach the old file, whoever saves next.
  damaged_ = true;
  storedText_ = TreeText();
  sink_->ShowMessage(kConvertProjectsErrorMessage);
  sink_->RequestProgramEnd(kExitFatal);
}

}  // namespace bq
