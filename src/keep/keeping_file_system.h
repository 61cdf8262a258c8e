#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/file_system.h"
#include "keep/journal.h"
#include "keep/trash.h"

namespace bq {

// The file system a copy works through when its run is to be reversible: every file or
// link that a copy replaces or a deletion removes goes to the trash of its own file
// system, and every change is written to the run's journal before and after it is made.
//
// A file being replaced gets its second name in the trash before the new copy is named
// over it, so that no instant is without the old data; where the file system has no hard
// links it is renamed into the trash just before, and back where the copy fails. What
// goes to the trash is the file the scan saw (the row's SeenFile): another one fails the
// call with kTargetChanged and stays. Where nothing can keep the file, the call fails
// with FsStatus::NoTrash and the file stays as it was: never a deletion for good.
//
// No change without its record: with keeping on, a change whose record cannot be written
// is not made and fails with FsStatus::NoJournal, and from then on, as where the run's
// journal could not be started, every changing call (copy, delete, directory made or
// removed) fails with that same status at once (Stopped), on every thread: the run stops
// at its next change, however its rows are shared out. An outcome record lost after its
// change was made stops the changes after it.
//
// With keeping off (`trash` null) copies and deletions are the target's own and a
// journal's failures change nothing; with no journal set nothing is recorded. Borrows
// `target`, `trash` and the journal. Its calls may come from several threads, as the
// target's may; SetJournal and SetTrash only between runs.
class KeepingFileSystem : public FileSystemWrapper {
 public:
  KeepingFileSystem(FileSystem* target, Trash* trash);

  // The journal of the run under way, or null between runs; with `startFailure` (a
  // NoJournal status) where the run's journal could not be started.
  void SetJournal(JournalWriter* journal, FsStatus startFailure = FsStatus::Ok()) {
    journal_ = journal;
    startFailure_ = std::move(startFailure);
  }
  void SetTrash(Trash* trash) { trash_ = trash; }
  // The journal failure that fails every change, with keeping on; ok otherwise.
  FsStatus Stopped() const;

  // Every way to copy is kept, the telling one too; copies made ahead are the target's,
  // kept when CopyPrepared names them.
  FsStatus CopyFile(const std::string& source, const std::string& target,
                    const SeenFile& expected) override;
  FsStatus CopyFileTelling(const std::string& source, const std::string& target,
                           const SeenFile& expected, FileFacts* made) override;
  FsStatus CopyPrepared(PreparedCopy* prepared, const std::string& source,
                        const std::string& target, const SeenFile& expected) override;
  FsStatus DeleteFile(const std::string& path, const SeenFile& expected) override;
  FsStatus CreateDir(const std::string& path, const std::string& likeDir) override;
  FsStatus RemoveDir(const std::string& path) override;

 private:
  using Copy = std::function<FsStatus(const SeenFile& expected)>;
  // `prepared`, where the copy was made ahead, tells what it read and made; else `made`
  // once `copy` has filled it in.
  FsStatus Replace(const std::string& source, const std::string& target, const SeenFile& expected,
                   const PreparedCopy* prepared, const FileFacts* made, const Copy& copy);
  // Reserves a trash entry for `path`, records the action and fills the entry (by a
  // second name, or `move`), checking that it is the file seen. On success *slot and
  // *seq hold the entry and the record.
  FsStatus Keep(JournalAction action, const std::string& path, const std::string& source,
                const FileFacts& old, bool move, TrashSlot* slot, uint64_t* seq);
  void Done(uint64_t seq, const std::string& path, const PreparedCopy* prepared = nullptr,
            const FileFacts* made = nullptr);
  void Failed(uint64_t seq);
  // Records the intent of an action in the journal, where there is one: *seq is its
  // number, or 0 without a record. Not ok where the action must not happen for want of
  // its record (Stopped).
  FsStatus Intend(JournalAction action, const std::string& path, const std::string& source,
                  const TrashSlot& kept, const FileFacts& before, uint64_t* seq);

  Trash* trash_;
  std::atomic<JournalWriter*> journal_{nullptr};
  FsStatus startFailure_;
};

}  // namespace bq
