#include "keep/journal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>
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

JournalWriter::JournalWriter(std::unique_ptr<AppendableFile> file, std::string path)
    : file_(std::move(file)), path_(std::move(path)) {}

JournalWriter::~JournalWriter() = default;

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
    writer->reset(new JournalWriter(std::move(file), path));
    return FsStatus::Ok();
  }
  return FsStatus::FromErrno(EEXIST, dir);
}

void JournalWriter::Write(const std::string& record) {
  // A journal that cannot be written leaves the run as it would be without one: the
  // undo then puts back what the records tell and looks up the rest.
  (void)file_->Append(record);
}

uint64_t JournalWriter::Intend(JournalAction action, const std::string& path,
                               const std::string& source, const TrashSlot& kept,
                               const FileFacts& before) {
  std::string record;
  record.reserve(128 + path.size() + source.size());
  const std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t seq = next_++;
  record = "I\t" + std::to_string(seq) + '\t' + static_cast<char>(action) + '\t' +
           PercentEncode(path) + '\t' + PercentEncode(source) + '\t' + PercentEncode(kept.file) +
           '\t' + PercentEncode(kept.info) + '\t' + Facts(before) + '\n';
  Write(record);
  return seq;
}

void JournalWriter::Done(uint64_t seq, const FileFacts& made) {
  const std::string record = "D\t" + std::to_string(seq) + '\t' + Facts(made) + '\n';
  const std::lock_guard<std::mutex> lock(mutex_);
  Write(record);
}

void JournalWriter::Failed(uint64_t seq) {
  const std::string record = "F\t" + std::to_string(seq) + '\n';
  const std::lock_guard<std::mutex> lock(mutex_);
  Write(record);
}

void JournalWriter::End() {
  const std::lock_guard<std::mutex> lock(mutex_);
  Write("E\n");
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

bool ReadJournal(FileSystem& fileSystem, const std::string& file, JournalRun* run) {
  *run = {};
  run->file = file;
  std::string text;
  if (!fileSystem.ReadFile(file, &text).ok())
    return false;
  // A record cut short (a disk that filled) ends without its line break.
  const size_t end = text.rfind('\n');
  if (end == std::string::npos)
    return false;
  std::string_view rest(text.data(), end + 1);
  bool first = true;
  std::vector<size_t> bySeq;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    const std::vector<std::string_view> fields = Fields(line);
    if (first) {
      if (fields.size() < 3 || fields[0] != kMagic)
        return false;
      run->started = Number(fields[1]);
      run->title = PercentDecode(fields[2]);
      first = false;
      continue;
    }
    const std::string_view kind = fields[0];
    if (kind == "I" && fields.size() >= 14 && fields[2].size() == 1) {
      JournalEntry& entry = run->entries.emplace_back();
      entry.seq = static_cast<uint64_t>(Number(fields[1]));
      entry.action = static_cast<JournalAction>(fields[2][0]);
      entry.path = PercentDecode(fields[3]);
      entry.source = PercentDecode(fields[4]);
      entry.kept = {PercentDecode(fields[5]), PercentDecode(fields[6])};
      entry.before = ReadFacts(fields, 7);
      if (bySeq.size() <= entry.seq)
        bySeq.resize(entry.seq + 1, SIZE_MAX);
      bySeq[entry.seq] = run->entries.size() - 1;
    } else if ((kind == "D" || kind == "F") && fields.size() >= 2) {
      const auto seq = static_cast<size_t>(Number(fields[1]));
      if (seq >= bySeq.size() || bySeq[seq] == SIZE_MAX)
        continue;
      JournalEntry& entry = run->entries[bySeq[seq]];
      if (kind == "D") {
        entry.done = true;
        entry.made = ReadFacts(fields, 2);
      } else {
        entry.failed = true;
      }
    } else if (kind == "E") {
      run->ended = true;
    } else if (kind == "U") {
      run->undone = true;
    }
  }
  return !first;
}

FsStatus MarkUndone(FileSystem& fileSystem, const std::string& file, int64_t when) {
  return fileSystem.AppendToFile(file, "U\t" + std::to_string(when) + '\n');
}

}  // namespace bq
