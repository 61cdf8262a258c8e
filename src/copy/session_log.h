#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "copy/log_date.h"
#include "core/file_system.h"
#include "core/message_sink.h"
#include "core/run_state.h"

namespace bq {

// How the log closes a run stopped with Escape; the status memos say it too.
inline constexpr char kAbortedLogLine[] = "The operation was aborted.";

// "Files failed : " n: the closing total of the rows that failed, in the memo and the log.
std::string FilesFailedLine(int64_t filesFailed);

// The source of "now" for the date lines; tests set it, and the zone they are shown in.
using LogClock = std::function<std::time_t()>;
inline std::time_t SystemLogTime() {
  return std::time(nullptr);
}

// The session log: ProgramDir + "/log.txt", one record per copy or unattended run, the
// oldest first. A record's lines go through one descriptor (FileSystem::OpenAppendable),
// opened at its first line and closed at its end (the totals, the abort line, the last
// line of an unattended record); a line outside a record opens and closes the file
// around it. Each line is one write, which the kernel keeps should the program die, and
// ends in CR LF; nothing already in the file is ever removed.
//
// A line that cannot be written (the file cannot be opened, created or written) is not
// reported to the caller, who goes on as if it had been written. In an attended run
// (runState.Automated clear) the sink shows two boxes, once, and from then on LoggingOff
// is set and every line is dropped until this instance ends. In an unattended run only
// that line is dropped, without a word, and the next line tries again.
//
// One instance per program run. Keeps references to `fileSystem`, `sink` and `runState`, which must
// outlive it. Called from the thread that holds Busy, one caller at a time.
class SessionLog {
 public:
  SessionLog(const std::string& programDir, FileSystem& fileSystem, MessageSink& sink,
             const RunState& runState, LogClock clock = SystemLogTime,
             LocalTimeOf localTime = SystemLocalTime);

  // Appends one line. A CR or LF inside `line` is written as "\r" or "\n", so that a file
  // name holding a line break cannot split or forge a line.
  void WriteToLog(std::string_view line);

  // A copy record opens with an empty line, the separator, the date line and, in an
  // unattended run, the item named on the command line (`selectedItem`).
  void WriteSessionHeader(std::string_view selectedItem);
  // The lines of the rows acted on; paths as the copy carried them out, source first.
  void WriteCopied(std::string_view from, std::string_view to);
  // A `reason`, where given, follows in parentheses.
  void WriteFailedCopy(std::string_view from, std::string_view to, std::string_view reason = {});
  void WriteDeleted(std::string_view path);
  void WriteFailedDelete(std::string_view path, std::string_view reason = {});
  // Closes a copy that ran to its end or was abandoned with Abort; the directory count
  // and the failed count are each left out when they are 0.
  void WriteTotals(int64_t filesCopied, int64_t directoriesCreated, int64_t filesFailed = 0);
  // Closes a copy stopped with Escape, in place of the totals.
  void WriteAborted();

  // The whole record of an unattended run that ends without copying. `refusals` are
  // status lines of what the run refused; they stand in for "All files are uptodate.".
  void WriteNothingDone(std::string_view selectedItem, bool insufficientSpace,
                        const std::vector<std::string>& refusals = {});
  // A record of an unattended run in the same form: the date line, the item, `lines`.
  void WriteUnattendedRecord(std::string_view selectedItem, const std::vector<std::string>& lines);

  // The record of an undo: the date line, the run it undid (`runName`), then `lines`.
  void WriteUndoRecord(std::string_view runName, const std::vector<std::string>& lines);

  bool LoggingOff() const { return loggingOff_.load(); }
  const std::string& LogPath() const { return logPath_; }

 private:
  void WriteRecordStart(std::string_view dateLabel);
  void EndRecord();

  std::string logPath_;
  FileSystem& fileSystem_;
  MessageSink& sink_;
  const RunState& runState_;
  LogClock clock_;
  LocalTimeOf localTime_;
  std::atomic<bool> loggingOff_{false};
  std::unique_ptr<AppendableFile> open_;
  bool inRecord_ = false;
};

}  // namespace bq
