#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fs_status.h"
#include "core/status_row.h"
#include "core/sync_method.h"
#include "core/thread_count.h"

namespace bq {

// The shared values of one main window that the starting operations set, every long
// loop tests and the copy engine reads. One instance lives as long as its window.
// Busy and AbortRequested are written by one thread and read by another; everything
// else is touched only by the thread that holds Busy (or by the UI thread while idle).
struct RunState {
  SyncMethodKind SyncMethod = SyncMethodKind::kOneWay;
  bool Reversed = false;
  std::atomic<bool> Busy{false};
  std::atomic<bool> AbortRequested{false};
  std::atomic<bool> Automated{false};
  std::atomic<bool> TrayAnimating{false};
  // A copy or an undo is under way, set by the thread that holds Busy for it: closing
  // the window asks before stopping one, which a scan, changing nothing, need not.
  std::atomic<bool> Copying{false};
  std::atomic<bool> Undoing{false};
  std::string SourcePath;
  std::string DestinationPath;
  std::string SourceRoot;
  std::string DestinationRoot;
  bool ProjectRun = false;
  bool WholeProject = false;
  int64_t SourceEntryCount = 0;
  int PumpCounter = 0;
  // Threads a status run's pool and a copy's workers may use; the program sets it from the
  // user's choice at its start, tests set it directly.
  int WorkerThreads = WorkerThreadCount(nullptr);
  // Whether the user chose WorkerThreads (WorkerThreadsChosen), so that a copy onto FUSE
  // keeps it rather than starting fewer workers (WorkersOnFuse).
  bool WorkerThreadsChosen = false;
  // Whether a copy keeps what it replaces or deletes in the trash, and after how many
  // days a later copy takes our runs' kept files out of it again (0: never). The window
  // and the tools turn keeping on from their settings (on unless the user said no); a
  // run state made for a test keeps only where the test says so.
  // Atomics: the Options page sets them while a project run's worker may read them.
  std::atomic<bool> KeepInTrash{false};
  std::atomic<int> KeepDays{30};
  // The data home whose Trash is the home trash (see DataHomeOf), which every scan leaves
  // out of both trees; the program sets it at its start from its environment. Empty: no
  // home trash is known, and only the trash at a mount's top is left out.
  std::string DataHome;

  // The status list's data (ListView1 shows a copy of it) and the pairs list (ListBox1,
  // never shown): each scanned pair's source root and destination root, in pair order.
  StatusRows StatusList;
  std::vector<std::string> PairsList;
  // Directories that could not be read during the status runs since the list was last
  // cleared, so that the report can name them.
  std::vector<std::string> UnreadableDirs;
  // What a full synchronise that remembers its last run has to say of its memories (none
  // kept yet, damaged, held back), for the report; cleared with UnreadableDirs.
  std::vector<std::string> MemoryNotes;
  // The reasons of the rows the drive they write to cannot hold (StatusRow::NotHeld), for
  // the report; emptied whenever a status run starts on an empty list.
  std::vector<FsStatus> NotHeldReasons;
};

}  // namespace bq
