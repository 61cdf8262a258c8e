#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/file_system.h"
#include "core/message_sink.h"
#include "projects/project_tree.h"

namespace bq {

// projects.txt in ProgramDir and the project tree it stores.
// Failures are told to the user through the MessageSink and are not returned; the one
// fatal failure (a failed conversion) also asks the sink to end the program with
// kExitFatal, after which the caller must do nothing more with the tree.
//
// Does not own the tree, the sink or the file system; they must outlive this object.
// Call from the user-interface thread, never while a project run reads the tree.
class ProjectsFile {
 public:
  // `programDir` is the directory of the executable (or BRAMBLEQUIST_HOME), without a
  // trailing "/"; one given is dropped, and the root "/" becomes "".
  ProjectsFile(std::string programDir, ProjectTree* tree, MessageSink* sink,
               FileSystem* fileSystem);

  // Replaces the whole tree by the contents of projects.txt. No file: the tree stays
  // empty, no message. A read failure (the file cannot be read, a count is not a
  // number, kMaxMissingEntries exceeded) shows kReadProjectsErrorMessage and keeps the
  // nodes read up to it; the file then counts as damaged (FileDamaged) until a save
  // replaces it. An old-layout file shows kUpdateProjectsFileMessage and is converted
  // (ConvertOldProjectsFile).
  void LoadProjects();

  // Writes the whole tree to projects.txt with FileSystem::WriteFileAtomically: into a
  // new file beside it, renamed over it once complete, the directory synced after. A
  // projects.txt that is a symbolic link is written through: the new file is made beside
  // the link's final target and renamed onto that, and the link stays. A damaged file is
  // first kept as it is now, copied to projects.txt.bak. When that copy fails, the file
  // cannot be created or written (a full disk), or the rename fails, shows
  // SaveProjectsErrorMessage; projects.txt is then left as it was and the new file
  // removed. A failed sync of the directory shows it too, the new file in place.
  // With WatchOtherWindows on, another window may have saved since: a file that no
  // longer holds what was last read or written here, and reads whole, first has its
  // nodes added to the tree (AddMissingNodes), the handler runs, and
  // kProjectsChangedMessage is shown; the save then writes both.
  // From its look at the file to the rename it holds the lock of projects.txt (LockProjectsFile),
  // so that no other window writes in between; its boxes and the handler come after.
  void SaveProjects();
  // For a window that shares projects.txt with other windows of the program: from now on
  // every save takes in first what another one saved meanwhile (see SaveProjects).
  // `onTreeExtended` runs when that added nodes to the tree, before the box: a view of
  // the tree must take them in.
  void WatchOtherWindows(std::function<void()> onTreeExtended) {
    watchOthers_ = true;
    onTreeExtended_ = std::move(onTreeExtended);
  }

  // The save at close: SaveProjects only when TreeChanged(). A run that changed
  // nothing never rewrites a file that another window may have saved meanwhile, and a
  // damaged file stays as it is unless the user changed the tree.
  void SaveChangedProjects();

  // Whether the tree would be stored otherwise than as it was last loaded or saved;
  // true while nothing was (no projects.txt at the load), so that the first save
  // creates the file.
  bool TreeChanged() const;
  // The last load could not read projects.txt whole, and no save has replaced it.
  bool FileDamaged() const { return damaged_; }

  // Rewrites an old-layout projects.txt in the current layout through tmpfile.dat,
  // which is renamed over projects.txt (over its target when it is a symbolic link),
  // then loads it. Any failure shows
  // kConvertProjectsErrorMessage, removes tmpfile.dat, leaves projects.txt as it was,
  // does not load, and requests the end of the program with kExitFatal.
  // Called only by LoadProjects.
  void ConvertOldProjectsFile();

  const std::string& ProgramDir() const { return programDir_; }
  std::string ProjectsPath() const { return programDir_ + "/projects.txt"; }
  std::string ConversionPath() const { return programDir_ + "/tmpfile.dat"; }
  std::string BackupPath() const { return programDir_ + "/projects.txt.bak"; }

 private:
  void Load(bool convertOldLayout);
  // Load's reading, after the tree was cleared; false when the file exists but could
  // not be read whole.
  bool Read(bool convertOldLayout);
  // Formats the tree into `target`, its filter messages to `sink`.
  bool Write(const std::string& target, MessageSink& sink);
  // Puts tmpfile.dat in the place of projects.txt, or of its target when it is a link.
  bool PutConversionInPlace();
  // What SaveProjects would write now, without its messages.
  std::string TreeText() const;
  void FailConversion();
  // SaveProjects' first step, under the lock: takes in what another window saved
  // meanwhile, telling `sink`; true when that added nodes to the tree.
  bool TakeInChangedFile(MessageSink& sink);
  // ConvertOldProjectsFile's part under the lock; false on any failure.
  bool WriteConversion();

  std::string programDir_;
  ProjectTree* tree_;
  MessageSink* sink_;
  FileSystem* fileSystem_;
  bool damaged_ = false;
  // The text of the tree as last loaded or saved; none while nothing was.
  std::optional<std::string> storedText_;
  // The bytes of projects.txt as last read or written here; none while there was no file.
  std::optional<std::string> fileBytes_;
  bool watchOthers_ = false;
  std::function<void()> onTreeExtended_;
};

}  // namespace bq
