#include "keep/journal.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <thread>
#include <utility>

#include "keep/journal_record.h"
#include "keep/trash_info.h"

namespace bq {

using journal_record::Facts;
using journal_record::Sealed;

int64_t JournalRun::Count(JournalAction action) const {
  return std::count_if(entries.begin(), entries.end(), [action](const JournalEntry& entry) {
    return entry.action == action && !entry.failed;
  });
}

// Each writer's number, so that a thread's remembered part is never one of an earlier
// writer at the same address.
std::atomic<uint64_t> writersMade{0};

thread_local JournalWriter::Remembered JournalWriter::remembered_;

JournalWriter::JournalWriter(FileSystem& fileSystem, std::unique_ptr<AppendableFile> file,
                             std::string path)
    : fileSystem_(fileSystem),
      id_(writersMade.fetch_add(1) + 1),
      journal_{std::move(file), {}},
      path_(std::move(path)) {}

JournalWriter::~JournalWriter() {
  WriteWaiting({});
}

FsStatus JournalWriter::Start(FileSystem& fileSystem, const std::string& dir, int64_t started,
                              const std::string& title, std::unique_ptr<JournalWriter>* writer) {
  writer->reset();
  FileFacts facts;
  if (!fileSystem.Examine(dir, &facts).ok()) {
    const FsStatus made = fileSystem.MakeDirectory(dir, 0700);
    if (!made.ok() && made.error() != EEXIST)
      return made;
  }
  // Runs are told apart and ordered by the number in their journal's name, one more than
  // the latest there, never by the clock, which may have been set wrong for a while; a
  // name taken by a run starting beside this one moves on.
  uint64_t number = LatestJournalNumber(fileSystem, dir) + 1;
  const std::string header = Sealed(std::string(journal_record::kMagic) + '\t' +
                                    std::to_string(started) + '\t' + PercentEncode(title));
  for (int attempt = 0; attempt < 1000; ++attempt, ++number) {
    const std::string path = dir + JournalName(number);
    FsStatus status = fileSystem.CreateExclusive(path, header);
    if (status.error() == EEXIST)
      continue;
    if (!status.ok())
      return status;
    std::unique_ptr<AppendableFile> file;
    status = fileSystem.OpenAppendable(path, &file);
    if (!status.ok())
      return status;
    writer->reset(new JournalWriter(fileSystem, std::move(file), path));
    // Held until the writer goes, so that no undo walks a run still under way. Nobody
    // else takes it before the run's first action (an undo passes over a run that did
    // nothing), and a file system without locks leaves the run without it.
    (void)fileSystem.LockFile(path, &(*writer)->lock_);
    // The thread that runs the copy writes to the journal itself, as a run of one
    // thread always did; the workers each get a part.
    (*writer)->owners_.emplace_back(std::this_thread::get_id(), nullptr);
    return FsStatus::Ok();
  }
  return FsStatus::FromErrno(EEXIST, dir);
}

JournalWriter::Sink* JournalWriter::PartOfThisThread() {
  if (remembered_.writer == id_)
    return remembered_.part;
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  for (const auto& [thread, part] : owners_) {
    if (thread == self) {
      remembered_ = {id_, part};
      return part;
    }
  }
  // The part is named in the journal before it holds a record, so that a run killed at
  // any moment leaves no record the journal does not lead to.
  const size_t slash = path_.rfind('/');
  const std::string leaf = path_.substr(slash + 1) + '.' + std::to_string(++partsTried_);
  const std::string path = path_.substr(0, slash + 1) + leaf;
  std::unique_ptr<AppendableFile> file;
  if (fileSystem_.CreateExclusive(path, {}).ok()) {
    if (!fileSystem_.OpenAppendable(path, &file).ok() ||
        !journal_.file->Append(Sealed("P\t" + PercentEncode(leaf))).ok()) {
      file.reset();
      fileSystem_.DeleteFile(path, SeenFile());
    }
  }
  Sink* part = nullptr;
  if (file != nullptr) {
    parts_.push_back(std::make_unique<Sink>(Sink{std::move(file), {}}));
    part = parts_.back().get();
  }
  remembered_ = {id_, part};
  owners_.emplace_back(self, part);
  return part;
}

FsStatus JournalWriter::Failure() const {
  if (!failed_.load(std::memory_order_acquire))
    return FsStatus::Ok();
  const std::lock_guard<std::mutex> lock(failureMutex_);
  return failure_;
}

void JournalWriter::Remember(const FsStatus& failure) {
  const std::lock_guard<std::mutex> lock(failureMutex_);
  if (failure_.ok()) {
    failure_ =
        FsStatus::NoJournal(failure.error(), failure.path().empty() ? path_ : failure.path());
  }
  failed_.store(true, std::memory_order_release);
}

FsStatus JournalWriter::Append(Sink& sink, const std::string& record) {
  if (!sink.waiting.empty()) {
    sink.waiting += record;
    const FsStatus both = sink.file->Append(sink.waiting);
    sink.waiting.resize(sink.waiting.size() - record.size());
    if (both.ok()) {
      sink.waiting.clear();
      return both;
    }
    // A nearly full disk may still take the one without the other. Outcomes lost leave
    // their actions unconfirmed, which the undo looks up.
    const FsStatus alone = sink.file->Append(sink.waiting);
    sink.waiting.clear();
    if (!alone.ok())
      Remember(alone);
    if (record.empty())
      return alone;
  } else if (record.empty()) {
    return FsStatus::Ok();
  }
  const FsStatus status = sink.file->Append(record);
  if (!status.ok())
    Remember(status);
  return status;
}

FsStatus JournalWriter::Write(const std::string& record) {
  if (Sink* part = PartOfThisThread())
    return Append(*part, record);
  const std::lock_guard<std::mutex> lock(mutex_);
  return Append(journal_, record);
}

void JournalWriter::Hold(const std::string& outcome) {
  if (Sink* part = PartOfThisThread()) {
    part->waiting += outcome;
    return;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  journal_.waiting += outcome;
}

void JournalWriter::WriteWaiting(const std::string& last) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const std::unique_ptr<Sink>& part : parts_)
    Append(*part, {});
  Append(journal_, last);
}

uint64_t JournalWriter::Intend(JournalAction action, const std::string& path,
                               const std::string& source, const TrashSlot& kept,
                               const FileFacts& before) {
  const uint64_t seq = next_.fetch_add(1, std::memory_order_relaxed);
  std::string record;
  record.reserve(128 + path.size() + source.size());
  record = "I\t" + std::to_string(seq) + '\t' + static_cast<char>(action) + '\t' +
           PercentEncode(path) + '\t' + PercentEncode(source) + '\t' + PercentEncode(kept.file) +
           '\t' + PercentEncode(kept.info) + '\t' + Facts(before) + '\t' + PercentEncode(kept.date);
  record = Sealed(record);
  return Write(record).ok() ? seq : 0;
}

void JournalWriter::Done(uint64_t seq, const FileFacts& made) {
  Hold(Sealed("D\t" + std::to_string(seq) + '\t' + Facts(made)));
}

void JournalWriter::Failed(uint64_t seq) {
  Write(Sealed("F\t" + std::to_string(seq)));
}

void JournalWriter::End() {
  WriteWaiting(std::string(journal_record::kEnd) + '\n');
}

}  // namespace bq
