#include "tools/console_window.h"

#include <unistd.h>

#include <charconv>
#include <string>

namespace bq {

ConsoleWindow::ConsoleWindow(std::FILE* out) : out_(out), chatty_(isatty(STDERR_FILENO) != 0) {}

namespace {

// A line break or tab inside a name is written as "\n", "\r" or "\t", as the session
// log does, so that a name cannot make a row or a column of its own.
void AppendCaption(const std::string& caption, std::string* line) {
  for (char c : caption) {
    if (c == '\n')
      line->append("\\n");
    else if (c == '\r')
      line->append("\\r");
    else if (c == '\t')
      line->append("\\t");
    else
      line->push_back(c);
  }
}

}  // namespace

void ConsoleWindow::AppendStatusRows(StatusRows rows) {
  // A row is put together first and written in one call, not a call a character: those
  // calls stood out in the profile of a large run.
  std::string line;
  for (const StatusRow& row : rows) {
    line.clear();
    AppendCaption(row.ShownCaption(), &line);
    if (!row.IsHeader()) {
      line.push_back('\t');
      line.append(StatusWordText(row.Status));
      line.push_back('\t');
      char number[24];
      const auto end = std::to_chars(number, number + sizeof number, row.Size).ptr;
      line.append(number, end);
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), out_);
  }
}

void ConsoleWindow::SetMemo1(std::vector<std::string> lines) {
  if (chatty_ && !lines.empty() && !lines.front().empty()) {
    std::fprintf(stderr, "%s\n", lines.front().c_str());
  }
}

void ConsoleWindow::SetProgress(int position) {
  if (chatty_)
    std::fprintf(stderr, "\r%3d%%%s", position, position == 0 ? "\r    \r" : "");
}

void ConsoleWindow::SetDirPaths(std::string dirPath1, std::string dirPath2) {
  dirPath1_ = std::move(dirPath1);
  dirPath2_ = std::move(dirPath2);
}

void ConsoleWindow::SetMasks(std::string filterMask, std::string exclude) {
  filterMask_ = std::move(filterMask);
  exclude_ = std::move(exclude);
}

void ConsoleWindow::ShowMessage(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

BoxAnswer ConsoleWindow::AskAbortRetryIgnore(const std::string& text) {
  ShowMessage(text);
  return BoxAnswer::kAbort;
}

}  // namespace bq
