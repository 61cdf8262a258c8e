#include "tools/console_window.h"

#include <unistd.h>

namespace bq {

ConsoleWindow::ConsoleWindow(std::FILE* out) : out_(out), chatty_(isatty(STDERR_FILENO) != 0) {}

namespace {

// A line break or tab inside a name is written as "\n", "\r" or "\t", as the session
// log does, so that a name cannot make a row or a column of its own.
void WriteCaption(const std::string& caption, std::FILE* out) {
  for (char c : caption) {
    if (c == '\n')
      std::fputs("\\n", out);
    else if (c == '\r')
      std::fputs("\\r", out);
    else if (c == '\t')
      std::fputs("\\t", out);
    else
      std::fputc(c, out);
  }
}

}  // namespace

void ConsoleWindow::AppendStatusRows(StatusRows rows) {
  for (const StatusRow& row : rows) {
    WriteCaption(row.Caption, out_);
    if (!row.IsHeader()) {
      const std::string_view word = StatusWordText(row.Status);
      std::fputc('\t', out_);
      std::fwrite(word.data(), 1, word.size(), out_);
      std::fprintf(out_, "\t%lld", static_cast<long long>(row.Size));
    }
    std::fputc('\n', out_);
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
