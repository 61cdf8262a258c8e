#include "keep/run_keeper.h"

#include <cerrno>
#include <utility>

#include "core/text.h"
#include "keep/kept_entries.h"
#include "keep/undo_claim.h"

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

std::string DataDirOfJournal(const std::string& journalFile) {
  const std::string journalDir = journalFile.substr(0, journalFile.rfind('/'));
  return journalDir.substr(0, journalDir.rfind('/'));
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
  expiryNotes_.clear();
  if (expireDays > 0)
    ExpireKept(disk_, journalDir, now, expireDays, &expiryNotes_);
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

namespace {

// Removes what the run of `run` kept and our trash still holds as it kept it, then its
// journal; only while its run is over, which the journal's lock tells.
int64_t ExpireRun(FileSystem& fileSystem, const std::string& file) {
  std::unique_ptr<FileLock> runLock;
  JournalRun run;
  if (!fileSystem.LockFile(file, &runLock).ok() || !ReadJournal(fileSystem, file, &run))
    return 0;
  KeptEntries kept(fileSystem);
  int64_t removed = 0;
  for (const JournalEntry& entry : run.entries) {
    // The name may hold something else by now (what the user trashed, a file put back
    // and trashed again), and a journal's paths are only words: only the entry our run
    // made, holding the file it kept, goes.
    if (entry.kept.Empty() || !kept.Holds(entry.path, entry.kept, entry.before))
      continue;
    if (fileSystem.DeleteFile(entry.kept.file, SeenFile()).ok()) {
      fileSystem.DeleteFile(entry.kept.info, SeenFile());
      ++removed;
    }
  }
  for (const std::string& part : run.parts) {
    if (TrustJournalPlace(fileSystem, part, EntryKind::kFile).ok())
      fileSystem.DeleteFile(part, SeenFile());
  }
  fileSystem.DeleteFile(file, SeenFile());
  return removed;
}

}  // namespace

int64_t ExpireKept(FileSystem& fileSystem, const std::string& journalDir, std::time_t now, int days,
                   std::vector<std::string>* notes) {
  if (days <= 0)
    return 0;
  // Journals that others may write are believed by nobody; where an undo is reading
  // them, the expiry is left to the next run.
  const auto refused = [notes](const FsStatus& status, const std::string& what) {
    if (notes != nullptr && status.error() == EPERM)
      notes->push_back(what +
                       " is not yours, or others may write to it: nothing it names leaves "
                       "the trash.");
  };
  std::unique_ptr<FileLock> directoryLock;
  if (FsStatus status = TrustJournalPlace(fileSystem, journalDir, EntryKind::kDirectory);
      !status.ok()) {
    refused(status, "The journal directory " + journalDir);
    return 0;
  }
  if (!LockJournals(fileSystem, journalDir, &directoryLock).ok())
    return 0;
  const int64_t before = static_cast<int64_t>(now) - static_cast<int64_t>(days) * 86400;
  int64_t removed = 0;
  for (const std::string& file : ListJournals(fileSystem, journalDir)) {
    if (FsStatus status = TrustJournalPlace(fileSystem, file, EntryKind::kFile); !status.ok()) {
      refused(status, "The journal " + file);
      continue;
    }
    // Journals sort in the order their runs began: the rest are younger. A young one's records are
    // not read at all, since a large run's journal takes longer to read than a small
    // run to copy.
    int64_t started = 0;
    if (!ReadJournalStart(fileSystem, file, &started))
      continue;
    if (started >= before)
      break;
    removed += ExpireRun(fileSystem, file);
  }
  return removed;
}

}  // namespace bq
