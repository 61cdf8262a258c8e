#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/window.h"

namespace bq::testing {

// A main window for tests: keeps what the core shows, records the boxes it raised,
// and answers Abort/Retry/Ignore boxes from a script given in advance.
class RecordingWindow : public Window {
 public:
  // What the controls hold now.
  StatusRows statusRows;
  std::vector<std::string> memo1, memo3;
  std::string label3, trayTip, dirPath1, dirPath2, filterMask = "*.*", exclude;
  bool label3Visible = false, nextEnabled = true, finishEnabled = false;
  int progress = 0, activePage = kDirectoriesPage;
  CursorKind cursor = CursorKind::kNormal;
  bool closing = false;
  int programEndCode = -1;

  // History, for tests that look at the order of events.
  std::vector<std::string> messages;     // every box's text, in order
  std::vector<std::string> trayTips;     // every tip set
  std::vector<std::string> memo1Firsts;  // the first line of every Memo1 text set
  std::vector<int> progressValues;
  int appendCalls = 0;
  int pumpCalls = 0;
  int progressStepsBegun = 0;
  bool inProgressSteps = false;

  // Answers of the next Abort/Retry/Ignore boxes; Abort once the script runs out.
  std::deque<BoxAnswer> answers;
  // Runs at every pump, as a user's key press would arrive there.
  std::function<void()> onPump;
  // Runs when an Abort/Retry/Ignore box opens, before it is answered, as an operator
  // who mends the cause before pressing Retry.
  std::function<void(const std::string&)> onBox;

  void ClearStatusList() override { statusRows.clear(); }
  void AppendStatusRows(StatusRows rows) override {
    ++appendCalls;
    statusRows.insert(statusRows.end(), rows.begin(), rows.end());
  }
  void SetMemo1(std::vector<std::string> lines) override {
    memo1Firsts.push_back(lines.empty() ? std::string() : lines.front());
    memo1 = std::move(lines);
  }
  std::vector<std::string> Memo1Lines() override { return memo1; }
  void SetMemo3(std::vector<std::string> lines) override { memo3 = std::move(lines); }
  void AppendMemo3(std::string line) override { memo3.push_back(std::move(line)); }
  void SetLabel3Visible(bool visible) override { label3Visible = visible; }
  void SetLabel3(std::string text) override { label3 = std::move(text); }
  void SetNextButtonEnabled(bool enabled) override { nextEnabled = enabled; }
  void SetFinishButtonEnabled(bool enabled) override { finishEnabled = enabled; }
  void SetProgress(int position) override {
    progress = position;
    progressValues.push_back(position);
  }
  void SetTrayTip(std::string tip) override {
    trayTips.push_back(tip);
    trayTip = std::move(tip);
  }
  void SetCursor(CursorKind kind) override { cursor = kind; }
  int ActivePage() override { return activePage; }
  void SetActivePage(int page) override { activePage = page; }
  std::string DirPath1() override { return dirPath1; }
  std::string DirPath2() override { return dirPath2; }
  void SetDirPaths(std::string source, std::string destination) override {
    dirPath1 = std::move(source);
    dirPath2 = std::move(destination);
  }
  std::string FilterMask() override { return filterMask; }
  std::string Exclude() override { return exclude; }
  void SetMasks(std::string include, std::string excludeText) override {
    filterMask = std::move(include);
    exclude = std::move(excludeText);
  }
  void BeginProgressSteps() override {
    ++progressStepsBegun;
    inProgressSteps = true;
  }
  void EndProgressSteps() override { inProgressSteps = false; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  BoxAnswer AskAbortRetryIgnore(const std::string& text) override {
    messages.push_back(text);
    if (onBox)
      onBox(text);
    if (answers.empty())
      return BoxAnswer::kAbort;
    BoxAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ProcessMessages() override {
    ++pumpCalls;
    if (onPump)
      onPump();
  }
  bool ApplicationClosing() override { return closing; }
  void RequestProgramEnd(int exitCode) override { programEndCode = exitCode; }
};

}  // namespace bq::testing
