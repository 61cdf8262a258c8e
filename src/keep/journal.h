#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/file_system.h"
#include "keep/trash.h"

namespace bq {

// What a run did to one name, in the order the run did it.
enum class JournalAction : char {
  kCreate = 'c',     // a file or link made where there was none
  kReplace = 'r',    // a file or link put in the place of another
  kDelete = 'd',     // a file or link taken away
  kMakeDir = 'm',    // a directory made
  kRemoveDir = 'x',  // a directory removed
};

// One action of a run as its journal tells it. `before` is the old file or directory
// (replace, delete, remove), `made` what the run left there (create, replace) once
// `done`; `source` is the file copied from. `kept` is where the old file went; empty
// where it was not kept.
struct JournalEntry {
  uint64_t seq = 0;
  JournalAction action = JournalAction::kCreate;
  std::string path;
  std::string source;
  TrashSlot kept;
  FileFacts before;
  FileFacts made;
  bool done = false;
  bool failed = false;  // not done, and nothing of it left to undo
};

// A run as its journal tells it.
struct JournalRun {
  std::string file;                // the journal's path
  std::vector<std::string> parts;  // the paths of its threads' records (see JournalWriter)
  int64_t started = 0;
  std::string title;  // the pair's two directories or the project's item
  std::vector<JournalEntry> entries;
  bool ended = false;
  bool undone = false;
  // A record that is not what was written (its checksum does not match): what the
  // journal tells is read up to it and no further, and the run is not to be undone.
  bool damaged = false;
  int64_t Count(JournalAction action) const;
  // Whether any action is left to undo: one not known to have failed.
  bool DidAnything() const;
  // The paths of its entries that may have changed anything (not known to have failed).
  std::vector<std::string> Paths() const;
};

// The journal of one run: a file of its own in the journal directory, appended record by
// record, each record one write of the system, so that a run killed at any moment leaves
// whole records. Every action is recorded before it is done (Intend) and again once done
// (Done) or known not to have happened (Failed); a Done goes out with the thread's next
// record, which spares a write a file. Thread-safe: the pipeline's workers may record
// what they do; End and the destructor, which write what still waits, come after them.
// The thread that started the journal appends to it; every other thread to a part of its
// own (the journal's name and ".N"), named in the journal before its first record, so
// that workers never wait for each other's records. The records' sequence numbers order
// them all. Where a part cannot be made, the thread's records go to the journal itself.
// A write that fails is remembered (Failure); the writer goes on trying the records after
// it, and what to do about the hole is its caller's to decide.
class JournalWriter {
 public:
  // Creates a new journal in `dir` (made where missing) for a run started at `started`
  // (seconds since the epoch), numbered one above the latest there, and holds its lock
  // (FileSystem::LockFile) until the writer goes, so that no undo takes a run still
  // going on. On failure stores nullptr in *writer.
  static FsStatus Start(FileSystem& fileSystem, const std::string& dir, int64_t started,
                        const std::string& title, std::unique_ptr<JournalWriter>* writer);
  ~JournalWriter();

  // The action's number, drawn before it is done; 0 where its record could not be
  // written (Failure then tells why), so that the action must not happen if it needs one.
  uint64_t Intend(JournalAction action, const std::string& path, const std::string& source,
                  const TrashSlot& kept, const FileFacts& before);
  void Done(uint64_t seq, const FileFacts& made);
  void Failed(uint64_t seq);
  // The run's last record: it ran to its end (Escape and Abort included).
  void End();
  const std::string& Path() const { return path_; }
  // The first write of this journal or of a part that failed, as FsStatus::NoJournal
  // naming the file and the system's reason; ok while none has. From any thread.
  FsStatus Failure() const;

 private:
  // A file the records go to, with the outcomes not yet written: an outcome follows its
  // action, so it can wait for the thread's next record and go in that one's write (a
  // run killed meanwhile leaves the action unconfirmed, as one killed before the
  // outcome's own write would).
  struct Sink {
    std::unique_ptr<AppendableFile> file;
    std::string waiting;
  };

  JournalWriter(FileSystem& fileSystem, std::unique_ptr<AppendableFile> file, std::string path);
  // Appends to the calling thread's part, with the outcomes waiting there.
  // Both return the outcome of `record`'s own write (of the waiting outcomes where it
  // is empty); any write that fails is remembered.
  FsStatus Write(const std::string& record);
  void Hold(const std::string& outcome);
  FsStatus Append(Sink& sink, const std::string& record);
  void Remember(const FsStatus& failure);
  // Writes every outcome still waiting, then `last` to the journal itself; for when no
  // worker writes any more.
  void WriteWaiting(const std::string& last);
  Sink* PartOfThisThread();

  FileSystem& fileSystem_;
  const uint64_t id_;  // tells the threads' remembered parts of an earlier writer apart
  std::mutex mutex_;   // the journal itself and the list of parts
  Sink journal_;
  std::vector<std::unique_ptr<Sink>> parts_;
  std::vector<std::pair<std::thread::id, Sink*>> owners_;  // nullptr: the journal
  // The part the calling thread last wrote to, and whose writer's it is.
  struct Remembered {
    uint64_t writer = 0;
    Sink* part = nullptr;  // nullptr: the journal itself
  };
  static thread_local Remembered remembered_;
  std::unique_ptr<FileLock> lock_;  // the journal's, held while the run goes on
  int partsTried_ = 0;
  std::string path_;
  std::atomic<uint64_t> next_{1};
  std::atomic<bool> failed_{false};
  mutable std::mutex failureMutex_;
  FsStatus failure_;
};

// The journals of `dir`, oldest first: their names sort by their numbers, each run's one
// more than the latest before it (journals of old named by the time their run began,
// a number smaller than any since).
std::vector<std::string> ListJournals(FileSystem& fileSystem, const std::string& dir);
// The name, "/" first, of the journal numbered `number` in its directory.
std::string JournalName(uint64_t number);
// The highest number of a journal in `dir`; 0 where there is none.
uint64_t LatestJournalNumber(FileSystem& fileSystem, const std::string& dir);
// Whether the journal directory or journal file `path` may be believed: a real
// directory or file (as `kind` says) of the user's, that nobody else may write. Non-OK
// (EPERM) naming `path` where it may not; the system's error where it cannot be examined.
FsStatus TrustJournalPlace(FileSystem& fileSystem, const std::string& path, EntryKind kind);
// Reads one journal with its parts, the actions in the order of their sequence numbers;
// a record cut short at the end of a file (a full disk) is left out; a damaged record
// ends the reading there and sets `damaged`. False when the journal cannot be read or
// is no journal; a part that cannot be read, or that is not the user's, is left out.
bool ReadJournal(FileSystem& fileSystem, const std::string& file, JournalRun* run);
// The time the run of one journal began, read from its first record alone. False when
// the journal cannot be read or is no journal.
bool ReadJournalStart(FileSystem& fileSystem, const std::string& file, int64_t* started);
// Marks a run undone, so that the next undo walks back one run further.
FsStatus MarkUndone(FileSystem& fileSystem, const std::string& file, int64_t when);

}  // namespace bq
