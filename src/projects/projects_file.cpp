#include "projects/projects_file.h"

#include <cerrno>
#include <memory>

#include "projects/projects_format.h"
#include "projects/projects_messages.h"

namespace bq {

std::string SaveProjectsErrorMessage(std::string_view programDir) {
  std::string text = "There was a serious disk error. Attempted to create file ";
  text += programDir;
  text += "/projects.txt";
  return text;
}

ProjectsFile::ProjectsFile(std::string programDir, ProjectTree* tree, MessageSink* sink,
                           ProjectsStorage* storage)
    : programDir_(std::move(programDir)), tree_(tree), sink_(sink), storage_(storage) {
  while (!programDir_.empty() && programDir_.back() == '/')
    programDir_.pop_back();
}

void ProjectsFile::LoadProjects() {
  Load(/*convertOldLayout=*/true);
}

void ProjectsFile::Load(bool convertOldLayout) {
  tree_->Clear();
  std::string bytes;
  FsStatus status = storage_->ReadFile(ProjectsPath(), &bytes);
  if (!status.ok()) {
    if (status.error() == ENOENT || status.error() == ENOTDIR)
      return;
    sink_->ShowMessage(kReadProjectsErrorMessage);
    return;
  }
  switch (ReadProjectsText(bytes, tree_)) {
    case ProjectsReadResult::kLoaded:
      return;
    case ProjectsReadResult::kReadError:
      sink_->ShowMessage(kReadProjectsErrorMessage);
      return;
    case ProjectsReadResult::kOldLayout:
      // Only after a conversion: the file was replaced again in between. Converting
      // once more could go on for ever.
      if (!convertOldLayout) {
        sink_->ShowMessage(kReadProjectsErrorMessage);
        return;
      }
      sink_->ShowMessage(kUpdateProjectsFileMessage);
      ConvertOldProjectsFile();
      return;
  }
}

void ProjectsFile::SaveProjects() {
  const std::string target = ProjectsPath();
  std::unique_ptr<WritableFile> file;
  std::string tempPath;
  if (!storage_->NewTempFileBeside(target, &file, &tempPath).ok()) {
    sink_->ShowMessage(SaveProjectsErrorMessage(programDir_));
    return;
  }
  const std::string text = FormatProjectsText(*tree_, *sink_);
  bool written = file->Append(text).ok();
  written = file->Close().ok() && written;
  file.reset();
  if (!written || !storage_->RenameFile(tempPath, target).ok()) {
    storage_->RemoveFile(tempPath);
    sink_->ShowMessage(SaveProjectsErrorMessage(programDir_));
  }
}

void ProjectsFile::ConvertOldProjectsFile() {
  std::string oldBytes;
  if (!storage_->ReadFile(ProjectsPath(), &oldBytes).ok()) {
    FailConversion();
    return;
  }
  std::unique_ptr<WritableFile> file;
  if (!storage_->NewWritableFile(ConversionPath(), &file).ok()) {
    FailConversion();
    return;
  }
  std::string converted;
  bool done = ConvertOldProjectsText(oldBytes, &converted);
  done = done && file->Append(converted).ok();
  done = file->Close().ok() && done;
  file.reset();
  // Renaming does "copy over projects.txt, delete tmpfile.dat" in one step:
  // projects.txt holds the old layout or the whole new one, never a part.
  if (!done || !storage_->RenameFile(ConversionPath(), ProjectsPath()).ok()) {
    FailConversion();
    return;
  }
  Load(/*convertOldLayout=*/false);
}

void ProjectsFile::FailConversion() {
  storage_->RemoveFile(ConversionPath());
  sink_->ShowMessage(kConvertProjectsErrorMessage);
  sink_->RequestProgramEnd(kFatalExitCode);
}

}  // namespace bq
