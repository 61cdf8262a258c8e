#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/window.h"
#include "support/recording_sink.h"

namespace bq::testing {

// A main window for tests: keeps what the core shows, and records and answers its boxes
// as BoxRecorder does.
class RecordingWindow : public BoxRecorder<Window> {
 public:
  // What the controls hold now.
  StatusRows statusRows;
  std::vector<std::string> memo1, memo3;
  std::string label3, trayTip, dirPath1, dirPath2, filterMask = "*.*", exclude;
  bool label3Visible = false, nextEnabled = true, finishEnabled = false;
  int progress = 0;
  Page activePage = Page::kDirectories;
  CursorKind cursor = CursorKind::kNormal;
  bool closing = false;

  // History, for tests that look at the order of events.
  std::vector<std::string> trayTips;     // every tip set
  std::vector<std::string> memo1Firsts;  // the first line of every Memo1 text set
  std::vector<int> progressValues;
  int appendCalls = 0;
  int pumpCalls = 0;
  int progressStepsBegun = 0;
  bool inProgressSteps = false;

  // Runs at every pump, as a user's key press would arrive there.
  std::function<void()> onPump;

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
  Page ActivePage() override { return activePage; }
  void SetActivePage(Page page) override { activePage = page; }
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
  void ProcessMessages() override {
    ++pumpCalls;
    if (onPump)
      onPump();
  }
  bool ApplicationClosing() override { return closing; }
};

}  // namespace bq::testing
