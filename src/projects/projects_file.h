#pragma once

#include <string>

#include "engine/message_sink.h"
#include "projects/project_tree.h"
#include "projects/projects_storage.h"

namespace bq {

// projects.txt in ProgramDir and the project tree it stores.
// Failures are told to the user through the MessageSink and are not returned; the one
// fatal failure (a failed conversion) also asks the sink to end the program with
// kFatalExitCode, after which the caller must do nothing more with the tree.
//
// Does not own the tree, the sink or the storage; they must outlive this object.
// Call from the user-interface thread, never while a project run reads the tree.
class ProjectsFile {
 public:
  // `programDir` is the directory of the executable (or BRAMBLEQUIST_HOME), without a
  // trailing "/"; one given is dropped, and the root "/" becomes "".
  ProjectsFile(std::string programDir, ProjectTree* tree, MessageSink* sink,
               ProjectsStorage* storage);

  // Replaces the whole tree by the contents of projects.txt. No file: the tree stays
  // empty, no message. A read failure (the file cannot be read, a count is not a
  // number, kMaxMissingEntries exceeded) shows kReadProjectsErrorMessage and keeps the
  // nodes read up to it. An old-layout file shows kUpdateProjectsFileMessage and is
  // converted (ConvertOldProjectsFile).
  void LoadProjects();

  // Writes the whole tree to projects.txt: into a new file beside it, renamed over it
  // once complete. When the file cannot be created or written (a full disk), or the
  // rename fails, shows SaveProjectsErrorMessage; projects.txt is then left as it was
  // and the new file removed.
  void SaveProjects();

  // Rewrites an old-layout projects.txt in the current layout through tmpfile.dat,
  // which is renamed over projects.txt, then loads it. Any failure shows
  // kConvertProjectsErrorMessage, removes tmpfile.dat, leaves projects.txt as it was,
  // does not load, and requests the end of the program with kFatalExitCode.
  // Called only by LoadProjects.
  void ConvertOldProjectsFile();

  const std::string& ProgramDir() const { return programDir_; }
  std::string ProjectsPath() const { return programDir_ + "/projects.txt"; }
  std::string ConversionPath() const { return programDir_ + "/tmpfile.dat"; }

 private:
  void Load(bool convertOldLayout);
  void FailConversion();

  std::string programDir_;
  ProjectTree* tree_;
  MessageSink* sink_;
  ProjectsStorage* storage_;
};

}  // namespace bq
