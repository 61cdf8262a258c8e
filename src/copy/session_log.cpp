#include "copy/session_log.h"

#include <utility>

namespace bq {
namespace {

constexpr size_t kSeparatorWidth = 76;

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) {
    text += part;
  }
  return text;
}

}  // namespace

SessionLog::SessionLog(const std::string& programDir, FileSystem& fileSystem, MessageSink& sink,
                       const RunState& runState, LogClock clock, LocalTimeOf localTime)
    : logPath_(programDir.ends_with('/') ? programDir + "log.txt" : programDir + "/log.txt"),
      fileSystem_(fileSystem),
      sink_(sink),
      runState_(runState),
      clock_(std::move(clock)),
      localTime_(std::move(localTime)) {}

void SessionLog::WriteToLog(std::string_view line) {
  if (loggingOff_.load()) {
    return;
  }
  std::string bytes;
  bytes.reserve(line.size() + 2);
  for (char c : line) {
    if (c == '\r') {
      bytes += "\\r";
    } else if (c == '\n') {
      bytes += "\\n";
    } else {
      bytes += c;
    }
  }
  bytes += "\r\n";
  // One descriptor for a record's lines, opened again after a failure: the next line
  // tries afresh, as it always has.
  if (open_ == nullptr && !fileSystem_.OpenAppendable(logPath_, &open_).ok())
    open_.reset();
  if (open_ != nullptr && open_->Append(bytes).ok()) {
    // A line outside a record holds nothing open after it.
    if (!inRecord_)
      open_.reset();
    return;
  }
  open_.reset();
  // An unattended run has nobody to answer a box and must not wait for one.
  if (runState_.Automated.load()) {
    return;
  }
  // Set before the boxes: a line written while they are up must not raise them again.
  loggingOff_.store(true);
  sink_.ShowMessage("There was a serious disk error. Attempted to create file " + logPath_);
  sink_.ShowMessage("Logging has been turned of.");
}

void SessionLog::WriteRecordStart(std::string_view dateLabel) {
  // A record goes to the log.txt there is now, also one renamed or removed since the last.
  EndRecord();
  inRecord_ = true;
  WriteToLog("");
  WriteToLog(std::string(kSeparatorWidth, '-'));
  WriteToLog(Concat({dateLabel, FormatLogDateTime(clock_(), localTime_), "."}));
}

void SessionLog::WriteSessionHeader(std::string_view selectedItem) {
  const bool automated = runState_.Automated.load();
  WriteRecordStart(automated ? "Automated session date: " : "Session date: ");
  if (automated) {
    WriteToLog(Concat({"Item to synchronize : ", selectedItem}));
  }
}

void SessionLog::WriteCopied(std::string_view from, std::string_view to) {
  WriteToLog(Concat({"Copied : ", from, " => ", to}));
}

void SessionLog::WriteFailedCopy(std::string_view from, std::string_view to,
                                 std::string_view reason) {
  if (reason.empty())
    WriteToLog(Concat({"Failed copy : ", from, " => ", to}));
  else
    WriteToLog(Concat({"Failed copy : ", from, " => ", to, " (", reason, ")"}));
}

void SessionLog::WriteDeleted(std::string_view path) {
  WriteToLog(Concat({"Deleted : ", path}));
}

void SessionLog::WriteFailedDelete(std::string_view path, std::string_view reason) {
  if (reason.empty())
    WriteToLog(Concat({"Failed delete : ", path}));
  else
    WriteToLog(Concat({"Failed delete : ", path, " (", reason, ")"}));
}

std::string FilesFailedLine(int64_t filesFailed) {
  return "Files failed : " + std::to_string(filesFailed);
}

void SessionLog::WriteTotals(int64_t filesCopied, int64_t directoriesCreated, int64_t filesFailed) {
  WriteToLog("Total files copied : " + std::to_string(filesCopied));
  if (directoriesCreated >= 1) {
    WriteToLog("Directories created : " + std::to_string(directoriesCreated));
  }
  // Without it the record of a run whose every copy failed reads like one with nothing to do.
  if (filesFailed >= 1)
    WriteToLog(FilesFailedLine(filesFailed));
  EndRecord();
}

void SessionLog::WriteAborted() {
  WriteToLog(kAbortedLogLine);
  EndRecord();
}

void SessionLog::WriteNothingDone(std::string_view selectedItem, bool insufficientSpace,
                                  const std::vector<std::string>& refusals) {
  std::vector<std::string> lines = refusals;
  if (insufficientSpace) {
    lines.push_back("Status: Failed due to insufficient diskspace on destination disk(s).");
  } else if (refusals.empty()) {
    lines.push_back("Status: All files are uptodate.");
  }
  lines.push_back("Nothing was done.");
  WriteUnattendedRecord(selectedItem, lines);
}

void SessionLog::WriteUnattendedRecord(std::string_view selectedItem,
                                       const std::vector<std::string>& lines) {
  WriteRecordStart("Automated session date: ");
  WriteToLog(Concat({"Session name to synchronize : ", selectedItem}));
  for (const std::string& line : lines)
    WriteToLog(line);
  EndRecord();
}

void SessionLog::EndRecord() {
  inRecord_ = false;
  open_.reset();
}

void SessionLog::WriteUndoRecord(std::string_view runName, const std::vector<std::string>& lines) {
  WriteRecordStart("Undo date: ");
  WriteToLog(Concat({"Run undone : ", runName}));
  for (const std::string& line : lines)
    WriteToLog(line);
}

}  // namespace bq
