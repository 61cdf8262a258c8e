#pragma once

#include <cstdio>

#include "core/window.h"

namespace bq {

// The main window of the headless status preview. Entry rows go to `out` as they
// arrive, one a line: caption, TAB, status, TAB, size (a header row: its caption); a
// line break or tab in a caption is written "\n", "\r" or "\t".
// Boxes go to standard error and count as OK (Abort for Abort/Retry/Ignore); phase
// texts and progress go there too, but only when it is a terminal.
class ConsoleWindow : public Window {
 public:
  explicit ConsoleWindow(std::FILE* out);

  void ClearStatusList() override {}
  void AppendStatusRows(StatusRows rows) override;
  void SetMemo1(std::vector<std::string> lines) override;
  void SetMemo3(std::vector<std::string>) override {}
  void AppendMemo3(std::string) override {}
  void SetLabel3Visible(bool) override {}
  void SetLabel3(std::string) override {}
  void SetNextButtonEnabled(bool) override {}
  void SetFinishButtonEnabled(bool) override {}
  void SetProgress(int position) override;
  void SetTrayTip(std::string) override {}
  void SetCursor(CursorKind) override {}
  Page ActivePage() override { return Page::kDirectories; }
  void SetActivePage(Page) override {}
  std::string DirPath1() override { return dirPath1_; }
  std::string DirPath2() override { return dirPath2_; }
  void SetDirPaths(std::string dirPath1, std::string dirPath2) override;
  std::string FilterMask() override { return filterMask_; }
  std::string Exclude() override { return exclude_; }
  void SetMasks(std::string filterMask, std::string exclude) override;
  void ShowMessage(const std::string& text) override;
  BoxAnswer AskAbortRetryIgnore(const std::string& text) override;
  void ProcessMessages() override {}
  bool ApplicationClosing() override { return false; }
  void RequestProgramEnd(int) override {}

 private:
  std::FILE* out_;
  bool chatty_;
  std::string dirPath1_, dirPath2_, filterMask_ = "*.*", exclude_;
};

}  // namespace bq
