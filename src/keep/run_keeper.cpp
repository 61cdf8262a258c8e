#include "keep/run_keeper.h"

#include <utility>

#include "core/text.h"

namespace bq {
namespace {

// The calls below a directory follow no link: the journals are reached through their
// directory's parent with every link resolved, as a pair's roots are, so that a data
// directory reached through a link still journals.
std::string ResolvedJournalDir(FileSystem& fileSystem, const std::string& journalDir) {
  const size_t slash = journalDir.rfind('/');
  std::string parent;
  if (slash == std::string::npos || slash == 0 ||
      !fileSystem.ResolveRoot(journalDir.substr(0, slash), &parent).ok()) {
    return journalDir;
  }
  return WithTrailingSeparator(parent) + journalDir.substr(slash + 1);
}

}  // namespace

std::string JournalDirOf(const std::string& programDir) {
  return WithTrailingSeparator(programDir) + "journal";
}

RunKeeper::RunKeeper(FileSystem& disk, KeepPlaces places, TrashClock clock)
    : disk_(disk),
      places_(std::move(places)),
      clock_(clock),
      trash_(disk, places_.dataHome, std::move(clock)),
      keeping_(&disk, &trash_) {}

RunKeeper::~RunKeeper() {
  EndRun();
}

FsStatus RunKeeper::BeginRun(bool keep, int expireDays, const std::string& title) {
  EndRun();
  const std::time_t now = clock_();
  const std::string journalDir = ResolvedJournalDir(disk_, places_.journalDir);
  if (expireDays > 0)
    ExpireKept(disk_, journalDir, now, expireDays);
  keeping_.SetTrash(keep ? &trash_ : nullptr);
  const FsStatus started = JournalWriter::Start(disk_, journalDir, now, title, &journal_);
  if (started.ok()) {
    keeping_.SetJournal(journal_.get());
    return started;
  }
  // Where no file could be made, the directory is what the user must look at.
  const FsStatus failure =
      FsStatus::NoJournal(started.error(), started.path().empty() ? journalDir : started.path());
  keeping_.SetJournal(nullptr, failure);
  return failure;
}

void RunKeeper::EndRun() {
  keeping_.SetJournal(nullptr);
  if (journal_ != nullptr)
    journal_->End();
  journal_.reset();
}

int64_t ExpireKept(FileSystem& fileSystem, const std::string& journalDir, std::time_t now,
                   int days) {
  if (days <= 0)
    return 0;
  const int64_t before = static_cast<int64_t>(now) - static_cast<int64_t>(days) * 86400;
  int64_t removed = 0;
  for (const std::string& file : ListJournals(fileSystem, journalDir)) {
    // Journals sort as their runs began: the rest are younger. A young one's records are
    // not read at all, since a large run's journal takes longer to read than a small
    // run to copy.
    int64_t started = 0;
    if (!ReadJournalStart(fileSystem, file, &started))
      continue;
    if (started >= before)
      break;
    JournalRun run;
    if (!ReadJournal(fileSystem, file, &run))
      continue;
    for (const JournalEntry& entry : run.entries) {
      if (entry.kept.Empty())
        continue;
      FileFacts there;
      // The name may hold something else by now: what the user trashed, or a file put
      // back and trashed again; only the file the run kept goes.
      if (!fileSystem.Examine(entry.kept.file, &there).ok() || there.inode != entry.before.inode ||
          there.Seen() != entry.before.Seen()) {
        continue;
      }
      if (fileSystem.DeleteFile(entry.kept.file, SeenFile()).ok()) {
        fileSystem.DeleteFile(entry.kept.info, SeenFile());
        ++removed;
      }
    }
    for (const std::string& part : run.parts)
      fileSystem.DeleteFile(part, SeenFile());
    fileSystem.DeleteFile(file, SeenFile());
  }
  return removed;
}

}  // namespace bq
