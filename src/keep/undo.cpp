#include "keep/undo.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string_view>
#include <unordered_set>

#include "keep/file_match.h"
#include "keep/kept_entries.h"
#include "keep/run_keeper.h"

namespace bq {
namespace {

// The very file: the same one (device and inode) with the same contents, as a move this
// process just made tells it.
bool Identical(const FileFacts& now, const FileFacts& then) {
  return now.device == then.device && now.inode == then.inode && FileMatch::Unchanged(now, then);
}

class Walker {
 public:
  Walker(FileSystem& fs, Trash& trash, bool dryRun)
      : fs_(fs), trash_(trash), dryRun_(dryRun), match_(fs), kept_(fs) {}

  void Walk(const JournalEntry& entry) {
    switch (entry.action) {
      case JournalAction::kCreate:
        return Created(entry);
      case JournalAction::kReplace:
        return Replaced(entry);
      case JournalAction::kDelete:
        return Deleted(entry);
      case JournalAction::kMakeDir:
        return MadeDir(entry);
      case JournalAction::kRemoveDir:
        return RemovedDir(entry);
    }
  }

  UndoReport report;

 private:
  bool Look(const std::string& path, FileFacts* facts) { return fs_.Examine(path, facts).ok(); }

  // Changed since the run: the undo leaves it for good.
  void Left(const std::string& path, const std::string& why) {
    ++report.left;
    // UndoSummary finds these lines by their opening words, so the two texts must change together.
    report.lines.push_back("Left as it was: " + path + " (" + why + ")");
  }

  // Recorded, never confirmed, and not as the run would have left it.
  void Unknown(const std::string& path) {
    ++report.unknown;
    report.lines.push_back(path + ": not known whether the run made it; left as it is");
  }

  // Could not be undone now (a trash or a directory that failed): the run stays to be
  // undone, and the next undo tries again.
  void NotUndone(const std::string& path, const std::string& why) {
    ++report.failed;
    report.lines.push_back("Not undone: " + path + " (" + why + ")");
  }

  // The run's own file at `path`, which must be `ours`, goes to the trash of its file
  // system. What the move took is looked at once it is in the trash, where nobody can
  // swap it any more: another file put there meanwhile goes back to its name.
  bool ToTrash(const std::string& path, const FileFacts& ours) {
    if (dryRun_) {
      ++report.trashed;
      return true;
    }
    TrashSlot slot;
    FileFacts taken;
    FsStatus status = trash_.Reserve(path, ours, &slot);
    if (status.ok()) {
      status = fs_.MoveToTelling(path, slot.file, &taken);
      if (!status.ok())
        trash_.Forget(slot);
    }
    if (!status.ok()) {
      NotUndone(path, status.Reason());
      return false;
    }
    if (Identical(taken, ours)) {
      ++report.trashed;
      return true;
    }
    if (fs_.MoveTo(slot.file, path).ok()) {
      trash_.Forget(slot);
      Left(path, "changed since the run");
    } else {
      NotUndone(path, "changed since the run, and now in the trash as " + slot.file);
    }
    return false;
  }

  void Removed(const std::string& path) {
    ++report.removed;
    report.lines.push_back((dryRun_ ? "To the trash: " : "Moved to the trash: ") + path);
  }

  // The kept file comes back to its name, which must be free.
  bool PutBack(const JournalEntry& entry) {
    if (!dryRun_) {
      const FsStatus status = fs_.MoveTo(entry.kept.file, entry.path);
      if (status.error() == EEXIST) {
        Left(entry.path, "its name is taken; it stays in the trash");
        return false;
      }
      if (!status.ok()) {
        NotUndone(entry.path, "it stays in the trash: " + status.Reason());
        return false;
      }
      trash_.Forget(entry.kept);
    }
    ++report.restored;
    report.lines.push_back((dryRun_ ? "To put back: " : "Put back: ") + entry.path);
    return true;
  }

  // The trash entry the record names holds the file the run kept, and is ours.
  bool KeptThere(const JournalEntry& entry) {
    return !entry.kept.Empty() && kept_.Holds(entry.path, entry.kept, entry.before);
  }

  // What the run left at the name of `entry`, as far as its record tells: what it made
  // where that was confirmed, else a copy of the source as it is now.
  bool Ours(const JournalEntry& entry, const FileFacts& now) {
    if (entry.done) {
      return entry.made.inode == 0 ? FileMatch::Unchanged(now, entry.made)
                                   : match_.Identical(entry.path, now, entry.made);
    }
    FileFacts source;
    return Look(entry.source, &source) && FileMatch::Unchanged(now, source);
  }

  void Created(const JournalEntry& entry) {
    FileFacts now;
    if (!Look(entry.path, &now))
      return;  // never made, or gone since
    if (!Ours(entry, now)) {
      entry.done ? Left(entry.path, "changed since the run") : Unknown(entry.path);
      return;
    }
    if (ToTrash(entry.path, now))
      Removed(entry.path);
  }

  void Replaced(const JournalEntry& entry) {
    FileFacts now;
    const bool there = Look(entry.path, &now);
    if (there && match_.Identical(entry.path, now, entry.before)) {
      // The old file still holds its name (the copy never took it, or it is back):
      // only a second name in the trash is left to take away.
      if (KeptThere(entry) && !dryRun_)
        trash_.Discard(entry.kept);
      return;
    }
    if (entry.kept.Empty()) {
      if (entry.done)
        Left(entry.path, "replaced without keeping the old file");
      else if (there && !Ours(entry, now))
        Unknown(entry.path);
      return;
    }
    if (!KeptThere(entry)) {
      if (entry.done)
        Left(entry.path, "the old file is no longer in the trash");
      else
        Unknown(entry.path);
      return;
    }
    if (there) {
      if (!Ours(entry, now)) {
        if (entry.done)
          Left(entry.path, "changed since the run; the old file stays in the trash");
        else
          Unknown(entry.path);
        return;
      }
      if (!ToTrash(entry.path, now))
        return;
    }
    PutBack(entry);
  }

  void Deleted(const JournalEntry& entry) {
    if (entry.kept.Empty()) {
      if (entry.done)
        Left(entry.path, "deleted without keeping it");
      return;
    }
    FileFacts now;
    const bool there = Look(entry.path, &now);
    if (!KeptThere(entry)) {
      if (!(there && match_.SameFile(entry.path, now, entry.before)))
        entry.done ? Left(entry.path, "no longer in the trash") : Unknown(entry.path);
      return;
    }
    if (there) {
      Left(entry.path, "its name is taken; it stays in the trash");
      return;
    }
    PutBack(entry);
  }

  void MadeDir(const JournalEntry& entry) {
    FileFacts now;
    if (!Look(entry.path, &now) || now.kind != EntryKind::kDirectory)
      return;
    if (!dryRun_) {
      const FsStatus status = fs_.RemoveDir(entry.path);
      if (status.error() == ENOTEMPTY || status.error() == EEXIST) {
        Left(entry.path + "/", "not empty");
        return;
      }
      if (!status.ok()) {
        NotUndone(entry.path + "/", status.Reason());
        return;
      }
    }
    ++report.removed;
    report.lines.push_back((dryRun_ ? "To remove: " : "Removed: ") + entry.path + "/");
  }

  void RemovedDir(const JournalEntry& entry) {
    FileFacts now;
    if (Look(entry.path, &now))
      return;
    if (!dryRun_) {
      const FsStatus status = fs_.MakeDirectory(entry.path, entry.before.mode);
      if (status.error() == EEXIST) {
        Left(entry.path + "/", "its name is taken");
        return;
      }
      if (!status.ok()) {
        NotUndone(entry.path + "/", status.Reason());
        return;
      }
    }
    ++report.restored;
    report.lines.push_back((dryRun_ ? "To make again: " : "Made again: ") + entry.path + "/");
  }

  FileSystem& fs_;
  Trash& trash_;
  bool dryRun_;
  // What the journal recorded against what is there now, which may be a mount of the
  // drive since, with other numbers.
  FileMatch match_;
  KeptEntries kept_;
};

std::string Plural(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

bool FindRunToUndo(FileSystem& fileSystem, const std::string& journalDir, JournalRun* run) {
  const std::vector<std::string> files = ListJournals(fileSystem, journalDir);
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    if (ReadJournal(fileSystem, *file, run) && !run->undone && run->DidAnything())
      return true;
  }
  return false;
}

std::string RunDateName(const JournalRun& run) {
  const std::time_t started = static_cast<std::time_t>(run.started);
  std::tm local{};
  localtime_r(&started, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  return "the run of " + std::string(date);
}

std::string RunName(const JournalRun& run) {
  return RunDateName(run) + " (" + run.title + ")";
}

std::string RunCounts(const JournalRun& run) {
  return Plural(run.Count(JournalAction::kCreate), "file created", "files created") + ", " +
         std::to_string(run.Count(JournalAction::kReplace)) + " replaced, " +
         std::to_string(run.Count(JournalAction::kDelete)) + " deleted, " +
         Plural(run.Count(JournalAction::kMakeDir), "directory made", "directories made") + ", " +
         std::to_string(run.Count(JournalAction::kRemoveDir)) + " removed";
}

std::vector<std::string> UndoCounts(const UndoReport& report) {
  std::vector<std::string> lines = {
      "Restored : " + std::to_string(report.restored),
      "Removed : " + std::to_string(report.removed),
      "Left as they were : " + std::to_string(report.left),
      "Copies moved to the trash : " + std::to_string(report.trashed)};
  if (report.unknown > 0)
    lines.push_back("Not known whether the run made them : " + std::to_string(report.unknown));
  if (report.failed > 0)
    lines.push_back("Not undone : " + std::to_string(report.failed));
  return lines;
}

std::string UndoEnd(const UndoReport& report) {
  if (report.stopped)
    return "The undo was stopped; the rest of the run stands.";
  if (report.failed > 0)
    return "The run is not undone yet: the next undo tries again what was not undone.";
  return {};
}

std::vector<std::string> UndoSummary(const UndoReport& report) {
  std::vector<std::string> lines = UndoCounts(report);
  for (const std::string& line : report.lines) {
    if (!line.starts_with("Put back: ") && !line.starts_with("Moved to the trash: ") &&
        !line.starts_with("Removed: ") && !line.starts_with("Made again: ")) {
      lines.push_back(line);
    }
  }
  if (const std::string end = UndoEnd(report); !end.empty())
    lines.push_back(end);
  return lines;
}

UndoReport UndoRun(FileSystem& fileSystem, Trash& trash, const JournalRun& run, bool dryRun,
                   const std::function<bool()>& shouldStop, std::time_t now,
                   const UndoProgress& progress) {
  Walker walker(fileSystem, trash, dryRun);
  const size_t total = run.entries.size();
  size_t walked = 0;
  const auto stepDone = [&] {
    if (progress)
      progress(++walked, total);
  };
  // Workers make directories and name files beside each other, so a file's record may
  // come before its directory's: the directories a run made go last, the deepest first,
  // once everything that went into them is out again.
  std::vector<const JournalEntry*> madeDirs;
  std::unordered_set<std::string_view> madePaths;
  const auto deepestFirst = [](const JournalEntry* a, const JournalEntry* b) {
    return a->path.size() > b->path.size();
  };
  // A file the run replaced by a directory of its name comes back only once that
  // directory, and every one the run made below it, is gone.
  const auto walkMadeAt = [&](const std::string& path) {
    std::vector<const JournalEntry*> below;
    for (const JournalEntry*& made : madeDirs) {
      if (made != nullptr && (made->path == path || made->path.starts_with(path + "/"))) {
        below.push_back(made);
        made = nullptr;
      }
    }
    std::stable_sort(below.begin(), below.end(), deepestFirst);
    for (const JournalEntry* made : below) {
      walker.Walk(*made);
      stepDone();
    }
  };
  for (auto entry = run.entries.rbegin(); entry != run.entries.rend(); ++entry) {
    if (shouldStop && shouldStop()) {
      walker.report.stopped = true;
      return walker.report;
    }
    if (entry->action == JournalAction::kMakeDir && !entry->failed) {
      // Counted when it is walked, last.
      madeDirs.push_back(&*entry);
      madePaths.insert(entry->path);
      continue;
    }
    if (entry->action == JournalAction::kDelete && madePaths.count(entry->path) != 0)
      walkMadeAt(entry->path);
    if (!entry->failed)
      walker.Walk(*entry);
    stepDone();
  }
  std::erase(madeDirs, nullptr);
  std::stable_sort(madeDirs.begin(), madeDirs.end(), deepestFirst);
  for (const JournalEntry* entry : madeDirs) {
    walker.Walk(*entry);
    stepDone();
  }
  // What failed for a passing reason (a trash briefly unusable) is tried again by the
  // next undo of the same run, which passes over what is back already.
  if (!dryRun && walker.report.failed == 0)
    MarkUndone(fileSystem, run.file, static_cast<int64_t>(now));
  return walker.report;
}

}  // namespace bq
