#pragma once

#include <QStringList>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "copy/copy_engine.h"
#include "keep/journal.h"
#include "keep/run_keeper.h"
#include "keep/trash_info.h"
#include "support/copy_rig.h"

namespace bq::testing {

// A symbolic link `path` to `target` with its own time kBaseTime + 2 * slot.
inline void MakeLink(const std::string& path, const std::string& target, int slot) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  QVERIFY(symlink(target.c_str(), path.c_str()) == 0);
  const struct timespec times[2] = {{kBaseTime + 2 * slot, 0}, {kBaseTime + 2 * slot, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Links given as "name>target@slot", separated by ";".
inline void MakeLinks(const std::string& root, const QString& links) {
  for (const QString& link : links.split(';', Qt::SkipEmptyParts)) {
    const QString name = link.section('>', 0, 0);
    const QString target = link.section('>', 1).section('@', 0, 0);
    MakeLink(root + "/" + name.toStdString(), target.toStdString(), link.section('@', 1).toInt());
  }
}

// One entry as an undo must give it back: kind, mode, time to the nanosecond, and the
// bytes of a file or the target of a link.
inline std::string Describe(const std::filesystem::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0)
    return "missing";
  const std::string mode = std::to_string(st.st_mode & 07777);
  if (S_ISDIR(st.st_mode))
    return "dir " + mode;
  const std::string time =
      std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  if (S_ISLNK(st.st_mode))
    return "link " + time + " -> " + std::filesystem::read_symlink(path).string();
  return "file " + mode + " " + time + " " + ReadAll(path.string());
}

// Every entry below `root` described, one line each, sorted.
inline QStringList Snapshot(const std::string& root) {
  QStringList lines;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    lines << QString::fromStdString(entry.path().lexically_relative(root).string() + " " +
                                    Describe(entry.path()));
  }
  lines.sort();
  return lines;
}

// The entries of a trash directory: original path (as Path= gives it, decoded) to the
// kept file's description and the info's deletion date.
struct TrashEntry {
  std::string file;
  std::string described;
  std::string date;
};
inline std::map<std::string, TrashEntry> TrashContents(const std::string& trashDir) {
  std::map<std::string, TrashEntry> entries;
  std::error_code error;
  for (const auto& info : std::filesystem::directory_iterator(trashDir + "/info", error)) {
    const std::string text = ReadAll(info.path().string());
    const size_t path = text.find("\nPath=");
    const size_t date = text.find("\nDeletionDate=");
    if (!text.starts_with("[Trash Info]\n") || path == std::string::npos ||
        date == std::string::npos)
      continue;
    const std::string original =
        PercentDecode(text.substr(path + 6, text.find('\n', path + 1) - path - 6));
    const std::string name = info.path().stem().string();
    const std::string file = trashDir + "/files/" + name;
    entries[original] = {file, Describe(file),
                         text.substr(date + 14, text.find('\n', date + 1) - date - 14)};
  }
  return entries;
}

// A copy rig whose engine keeps through a RunKeeper, with the home trash in a data home
// of its own, and the journal beside the log. With `workers` above 1 the keeper works on
// the real disk itself, so that the copy's pipeline prepares on that many threads (the
// rig's fault wrapper never pipelines).
struct KeepRig : CopyRig {
  int workers;
  std::string dataHome = dir.path().toStdString() + "/data";
  std::string homeTrash = dataHome + "/Trash";
  RunKeeper keeper{workers > 1 ? static_cast<FileSystem&>(posix) : fs,
                   {dataHome, JournalDirOf(home)}};
  CopyEngine keepingEngine{state, window, controls, controls, planner.Plan(), keeper.Disk(), log};

  KeepRig(const std::string& sourceLayout, const std::string& destinationLayout, int workers = 1)
      : CopyRig(sourceLayout, destinationLayout), workers(workers) {
    keepingEngine.UseKeeper(&keeper);
    state.KeepInTrash = true;
    state.WorkerThreads = workers;
    // A data home without a directory of its own yet, as for a new user.
  }

  void Finish() {
    state.Busy = false;
    window.finishEnabled = true;
    keepingEngine.FinishButtonClick();
  }

  std::vector<std::string> Journals() { return ListJournals(posix, JournalDirOf(home)); }
};

}  // namespace bq::testing
