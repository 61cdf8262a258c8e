// The journals read back: for the undo, its list of runs, and the expiry.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "keep/journal.h"
#include "keep/journal_record.h"
#include "keep/trash_info.h"

namespace bq {

using journal_record::Fields;
using journal_record::Number;
using journal_record::ReadFacts;

namespace {

constexpr std::string_view kPrefix = "run-";
constexpr std::string_view kSuffix = ".journal";

bool IsJournalName(const std::string& name) {
  return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
         name.ends_with(kSuffix);
}

// What became of an action, as a record after its announcement tells.
struct Outcome {
  uint64_t seq = 0;
  bool done = false;
  FileFacts made;
};

// Calls `line` with each whole line of `text`, without its line break: a record cut
// short (a disk that filled) ends without one. False when `text` holds no whole line.
template <typename Line>
bool ForEachLine(std::string_view text, Line line) {
  const size_t end = text.rfind('\n');
  if (end == std::string_view::npos)
    return false;
  std::string_view rest = text.substr(0, end + 1);
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    if (!line(rest.substr(0, nl)))
      break;
    rest.remove_prefix(nl + 1);
  }
  return true;
}

// The fields of one record of a journal whose records are `sealed`, in *fields; false
// for a damaged one. The end record was never sealed.
bool RecordFields(std::string_view line, bool sealed, std::vector<std::string_view>* fields) {
  std::string_view body = line;
  if (sealed && line != journal_record::kEnd && !journal_record::Unseal(line, &body))
    return false;
  *fields = Fields(body);
  return true;
}

// Takes a journal's first record: when its run began, its title, and whether its
// records are sealed. False for any other.
bool ReadHeadRecord(std::string_view line, JournalRun* run, bool* sealed) {
  std::vector<std::string_view> fields;
  std::string_view body;
  *sealed = journal_record::Unseal(line, &body);
  fields = Fields(*sealed ? body : line);
  const std::string_view magic = *sealed ? journal_record::kMagic : journal_record::kMagicUnsealed;
  if (fields.size() < 3 || fields[0] != magic)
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
    entry.kept = {PercentDecode(fields[5]), PercentDecode(fields[6]), {}};
    entry.before = ReadFacts(fields, 7);
    // Journals written before the trash info's date was recorded have none.
    if (fields.size() >= 15)
      entry.kept.date = PercentDecode(fields[14]);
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

// Takes a record of the journal itself that is no action's.
void ReadRunRecord(const std::vector<std::string_view>& fields, const std::string& file,
                   JournalRun* run) {
  const std::string_view kind = fields[0];
  if (kind == journal_record::kEnd) {
    run->ended = true;
  } else if (kind == "U") {
    run->undone = true;
  } else if (kind == "P" && fields.size() >= 2) {
    const std::string leaf = PercentDecode(fields[1]);
    if (!leaf.empty() && leaf.find('/') == std::string::npos)
      run->parts.push_back(file.substr(0, file.rfind('/') + 1) + leaf);
  }
}

// Reads the parts of `run` and gives each action the outcome its records tell.
void ReadParts(FileSystem& fileSystem, bool sealed, JournalRun* run,
               std::vector<Outcome>* outcomes) {
  for (const std::string& part : run->parts) {
    std::string records;
    if (!TrustJournalPlace(fileSystem, part, EntryKind::kFile).ok() ||
        !fileSystem.ReadFile(part, &records).ok()) {
      continue;
    }
    ForEachLine(records, [&](std::string_view line) {
      std::vector<std::string_view> fields;
      if (!RecordFields(line, sealed, &fields)) {
        run->damaged = true;
        return false;
      }
      ReadActionRecord(fields, run, outcomes);
      return true;
    });
  }
  // Each thread's records come in the order it acted; the numbers, drawn before each
  // action, order the threads' among them.
  std::stable_sort(run->entries.begin(), run->entries.end(),
                   [](const JournalEntry& a, const JournalEntry& b) { return a.seq < b.seq; });
  for (const Outcome& outcome : *outcomes) {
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
}

}  // namespace

bool JournalRun::DidAnything() const {
  return std::any_of(entries.begin(), entries.end(),
                     [](const JournalEntry& entry) { return !entry.failed; });
}

std::vector<std::string> JournalRun::Paths() const {
  std::vector<std::string> paths;
  for (const JournalEntry& entry : entries) {
    if (!entry.failed)
      paths.push_back(entry.path);
  }
  return paths;
}

std::vector<std::string> ListJournals(FileSystem& fileSystem, const std::string& dir) {
  std::vector<DirEntry> entries;
  DirIdentity identity;
  std::vector<std::string> files;
  if (!fileSystem.Enumerate(dir, &entries, &identity).ok())
    return files;
  for (const DirEntry& entry : entries) {
    if (entry.kind == EntryKind::kFile && IsJournalName(entry.name))
      files.push_back(dir + "/" + entry.name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string JournalName(uint64_t number) {
  char name[64];
  std::snprintf(name, sizeof name, "/run-%020llu.journal", static_cast<unsigned long long>(number));
  return name;
}

uint64_t LatestJournalNumber(FileSystem& fileSystem, const std::string& dir) {
  const std::vector<std::string> files = ListJournals(fileSystem, dir);
  if (files.empty())
    return 0;
  const std::string& latest = files.back();
  const size_t from = latest.rfind('/') + 1 + kPrefix.size();
  return static_cast<uint64_t>(Number(latest.substr(from, latest.size() - from - kSuffix.size())));
}

FsStatus TrustJournalPlace(FileSystem& fileSystem, const std::string& path, EntryKind kind) {
  FileFacts facts;
  if (FsStatus status = fileSystem.Examine(path, &facts); !status.ok())
    return status;
  // Anyone else who may write a journal could make the undo or the expiry move or
  // remove whatever the user may.
  if (facts.kind != kind || facts.owner != fileSystem.UserId() || (facts.mode & 022) != 0)
    return FsStatus::FromErrno(EPERM, path);
  return FsStatus::Ok();
}

bool ReadJournal(FileSystem& fileSystem, const std::string& file, JournalRun* run) {
  *run = {};
  run->file = file;
  std::string text;
  if (!fileSystem.ReadFile(file, &text).ok())
    return false;
  std::vector<Outcome> outcomes;
  bool first = true;
  bool sealed = false;
  const bool whole = ForEachLine(text, [&](std::string_view line) {
    if (first) {
      first = !ReadHeadRecord(line, run, &sealed);
      return !first;
    }
    std::vector<std::string_view> fields;
    if (!RecordFields(line, sealed, &fields)) {
      run->damaged = true;
      return false;
    }
    if (!ReadActionRecord(fields, run, &outcomes))
      ReadRunRecord(fields, file, run);
    return true;
  });
  if (!whole || first)
    return false;
  ReadParts(fileSystem, sealed, run, &outcomes);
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
  bool sealed = false;
  const bool whole = ForEachLine(head, [&](std::string_view line) {
    read = ReadHeadRecord(line, &run, &sealed);
    return false;  // the first record is all it needs
  });
  if (!whole)
    read = ReadJournal(fileSystem, file, &run);
  if (read)
    *started = run.started;
  return read;
}

FsStatus MarkUndone(FileSystem& fileSystem, const std::string& file, int64_t when) {
  // A journal of old takes its records as it always did.
  std::string head;
  JournalRun run;
  bool sealed = true;
  if (fileSystem.ReadFileStart(file, 64 * 1024, &head).ok())
    ForEachLine(head, [&](std::string_view line) {
      ReadHeadRecord(line, &run, &sealed);
      return false;
    });
  const std::string body = "U\t" + std::to_string(when);
  return fileSystem.AppendToFile(file, sealed ? journal_record::Sealed(body) : body + '\n');
}

}  // namespace bq
