#include "keep/journal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>
#include <utility>

#include "keep/trash_info.h"

namespace bq {
namespace {

constexpr std::string_view kMagic = "bramblequist-journal 1";

std::string Facts(const FileFacts& facts) {
  return std::to_string(static_cast<int>(facts.kind)) + '\t' + std::to_string(facts.size) + '\t' +
         std::to_string(facts.mtimeSec) + '\t' + std::to_string(facts.mtimeNsec) + '\t' +
         std::to_string(facts.mode) + '\t' + std::to_string(facts.inode) + '\t' +
         std::to_string(facts.device);
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  for (;;) {
    const size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos)
      return fields;
    at = tab + 1;
  }
}

int64_t Number(std::string_view text) {
  int64_t value = 0;
  bool negative = !text.empty() && text[0] == '-';
  for (char c : text.substr(negative ? 1 : 0)) {
    if (c < '0' || c > '9')
      break;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

FileFacts ReadFacts(const std::vector<std::string_view>& fields, size_t from) {
  FileFacts facts;
  if (fields.size() < from + 7)
    return facts;
  facts.kind = static_cast<EntryKind>(Number(fields[from]));
  facts.size = Number(fields[from + 1]);
  facts.mtimeSec = Number(fields[from + 2]);
  facts.mtimeNsec = static_cast<int32_t>(Number(fields[from + 3]));
  facts.mode = static_cast<uint32_t>(Number(fields[from + 4]));
  facts.inode = static_cast<uint64_t>(Number(fields[from + 5]));
  facts.device = static_cast<uint64_t>(Number(fields[from + 6]));
  return facts;
}

}  // namespace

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
  // Names sort as the runs began, to the nanosecond; a name taken moves on.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  int64_t stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  const std::string header =
      std::string(kMagic) + '\t' + std::to_string(started) + '\t' + PercentEncode(title) + '\n';
  for (int attempt = 0; attempt < 1000; ++attempt, ++stamp) {
    char name[64];
    std::snprintf(name, sizeof name, "/run-%020lld.journal", static_cast<long long>(stamp));
    const std::string path = dir + name;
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
        !journal_.file->Append("P\t" + PercentEncode(leaf) + '\n').ok()) {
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
           '\t' + PercentEncode(kept.info) + '\t' + Facts(before) + '\n';
  return Write(record).ok() ? seq : 0;
}

void JournalWriter::Done(uint64_t seq, const FileFacts& made) {
  Hold("D\t" + std::to_string(seq) + '\t' + Facts(made) + '\n');
}

void JournalWriter::Failed(uint64_t seq) {
  Write("F\t" + std::to_string(seq) + '\n');
}

void JournalWriter::End() {
  WriteWaiting("E\n");
}

std::vector<std::string> ListJournals(FileSystem& fileSystem, const std::string& dir) {
  std::vector<DirEntry> entries;
  DirIdentity identity;
  std::vector<std::string> files;
  if (!fileSystem.Enumerate(dir, &entries, &identity).ok())
    return files;
  for (const DirEntry& entry : entries) {
    if (entry.kind == EntryKind::kFile && entry.name.starts_with("run-") &&
        entry.name.ends_with(".journal")) {
      files.push_back(dir + "/" + entry.name);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

namespace {

// What became of an action, as a record after its announcement tells.
struct Outcome {
  uint64_t seq = 0;
  bool done = false;
  FileFacts made;
};

// Calls `line` with each whole line of `text`: a record cut short (a disk that filled)
// ends without its line break. False when `text` holds no whole line.
template <typename Line>
bool ForEachLine(std::string_view text, Line line) {
  const size_t end = text.rfind('\n');
  if (end == std::string_view::npos)
    return false;
  std::string_view rest = text.substr(0, end + 1);
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    if (!line(Fields(rest.substr(0, nl))))
      break;
    rest.remove_prefix(nl + 1);
  }
  return true;
}

// Takes a journal's first record: when its run began, and its title. False for any other.
bool ReadHeadRecord(const std::vector<std::string_view>& fields, JournalRun* run) {
  if (fields.size() < 3 || fields[0] != kMagic)
    return false;
  run->started = Number(fields[1]);
  run->title = PercentDecode(fields[2]);
  return true;
}

// Takes one record of an action: its announcement or its outcome. False for any other.
bool ReadActionRecord(const std::vector<std::string_view>& fields, JournalRun* run,
                      std::vector<Outcome>* outcomes) {
  const std::string_view kind = fields[0];
  if (kind == "I" && fields.size() >= 14 && fields[2].size() == 1) {
    JournalEntry& entry = run->entries.emplace_back();
    entry.seq = static_cast<uint64_t>(Number(fields[1]));
    entry.action = static_cast<JournalAction>(fields[2][0]);
    entry.path = PercentDecode(fields[3]);
    entry.source = PercentDecode(fields[4]);
    entry.kept = {PercentDecode(fields[5]), PercentDecode(fields[6])};
    entry.before = ReadFacts(fields, 7);
    return true;
  }
  if ((kind == "D" || kind == "F") && fields.size() >= 2) {
    Outcome& outcome = outcomes->emplace_back();
    outcome.seq = static_cast<uint64_t>(Number(fields[1]));
    outcome.done = kind == "D";
    if (outcome.done)
      outcome.made = ReadFacts(fields, 2);
    return true;
  }
  return false;
}

}  // namespace

bool ReadJournal(FileSystem& fileSystem, const std::string& file, JournalRun* run) {
  *run = {};
  run->file = file;
  std::string text;
  if (!fileSystem.ReadFile(file, &text).ok())
    return false;
  std::vector<Outcome> outcomes;
  bool first = true;
  const bool whole = ForEachLine(text, [&](const std::vector<std::string_view>& fields) {
    if (first) {
      first = !ReadHeadRecord(fields, run);
      return !first;
    }
    if (ReadActionRecord(fields, run, &outcomes))
      return true;
    const std::string_view kind = fields[0];
    if (kind == "E") {
      run->ended = true;
    } else if (kind == "U") {
      run->undone = true;
    } else if (kind == "P" && fields.size() >= 2) {
      const std::string leaf = PercentDecode(fields[1]);
      if (!leaf.empty() && leaf.find('/') == std::string::npos)
        run->parts.push_back(file.substr(0, file.rfind('/') + 1) + leaf);
    }
    return true;
  });
  if (!whole || first)
    return false;
  for (const std::string& part : run->parts) {
    std::string records;
    if (!fileSystem.ReadFile(part, &records).ok())
      continue;
    ForEachLine(records, [&](const std::vector<std::string_view>& fields) {
      ReadActionRecord(fields, run, &outcomes);
      return true;
    });
  }
  // Each thread's records come in the order it acted; the numbers, drawn before each
  // action, order the threads' among them.
  std::stable_sort(run->entries.begin(), run->entries.end(),
                   [](const JournalEntry& a, const JournalEntry& b) { return a.seq < b.seq; });
  for (const Outcome& outcome : outcomes) {
    const auto entry =
        std::lower_bound(run->entries.begin(), run->entries.end(), outcome.seq,
                         [](const JournalEntry& entry, uint64_t seq) { return entry.seq < seq; });
    if (entry == run->entries.end() || entry->seq != outcome.seq)
      continue;
    if (outcome.done) {
      entry->done = true;
      entry->made = outcome.made;
    } else {
      entry->failed = true;
    }
  }
  return true;
}

bool ReadJournalStart(FileSystem& fileSystem, const std::string& file, int64_t* started) {
  // Room for any title of two paths; a longer one is read with the rest.
  constexpr size_t kHeadMost = 64 * 1024;
  std::string head;
  if (!fileSystem.ReadFileStart(file, kHeadMost, &head).ok())
    return false;
  JournalRun run;
  bool read = false;
  const bool whole = ForEachLine(head, [&](const std::vector<std::string_view>& fields) {
    read = ReadHeadRecord(fields, &run);
    return false;  // the first record is all it needs
  });
  if (!whole)
    read = ReadJournal(fileSystem, file, &run);
  if (read)
    *started = run.started;
  return read;
}

FsStatus MarkUndone(FileSystem& fileSystem, const std::string& file, int64_t when) {
  return fileSystem.AppendToFile(file, "U\t" + std::to_string(when) + '\n');
}

}  // namespace bq
