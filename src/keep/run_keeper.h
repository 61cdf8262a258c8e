#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "keep/journal.h"
#include "keep/keeping_file_system.h"
#include "keep/trash.h"

namespace bq {

// Where a program keeps: the data home whose Trash is the home trash (DataHomeOf) and
// the directory of the runs' journals (JournalDirOf).
struct KeepPlaces {
  std::string dataHome;
  std::string journalDir;
};

// The journal directory beside log.txt in the program's data directory.
std::string JournalDirOf(const std::string& programDir);
// The program's data directory whose journal directory holds the journal `journalFile`.
std::string DataDirOfJournal(const std::string& journalFile);

// What makes the copies of one window or tool reversible: the file system they copy
// through (Disk), and the start and end of each run's journal. Borrows `disk`. Called by
// the thread that holds Busy; Disk() may be used from the pipeline's workers too.
class RunKeeper {
 public:
  RunKeeper(FileSystem& disk, KeepPlaces places, TrashClock clock = Trash::DefaultClock);
  ~RunKeeper();

  FileSystem& Disk() { return keeping_; }
  Trash& TrashOf() { return trash_; }
  const KeepPlaces& Places() const { return places_; }

  // The start of a copy: removes from the trash what our runs older than `expireDays`
  // days kept (0: never), then opens the run's journal, titled `title`; `keep` says
  // whether replaced and deleted files go to the trash. A journal that cannot be opened
  // leaves the run without one, and with `keep` every change of the run fails with the
  // status returned (FsStatus::NoJournal naming the journal or its directory, with the
  // system's reason; see JournalFailure). Ok where the journal is open.
  FsStatus BeginRun(bool keep, int expireDays, const std::string& title);
  // The run's last record; the next BeginRun opens a new journal.
  void EndRun();
  // Why the run's changes fail, once its journal could not be started or written with
  // keeping on: the copy then stops. Ok otherwise. From any thread during a run.
  FsStatus JournalFailure() const { return keeping_.Stopped(); }
  // What the last BeginRun's expiry refused, one line each for the run's log: journals,
  // or their directory, that others may write or that are not the user's.
  const std::vector<std::string>& ExpiryNotes() const { return expiryNotes_; }

 private:
  FileSystem& disk_;
  KeepPlaces places_;
  TrashClock clock_;
  Trash trash_;
  KeepingFileSystem keeping_;
  std::unique_ptr<JournalWriter> journal_;
  std::vector<std::string> expiryNotes_;
};

// Removes the kept files (and their trash info) of the journals in `journalDir` whose
// run began more than `days` days before `now`, then those journals: only entries our
// journals name, and only while they hold the file the run kept. Returns how many kept
// files went. A journal directory or journal that is not the user's, or that others may
// write, is left alone with a line in *notes, where given.
int64_t ExpireKept(FileSystem& fileSystem, const std::string& journalDir, std::time_t now, int days,
                   std::vector<std::string>* notes = nullptr);

}  // namespace bq
