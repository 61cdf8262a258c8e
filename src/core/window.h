#pragma once

#include <string>
#include <vector>

#include "core/message_sink.h"
#include "core/status_row.h"

namespace bq {

// What the tray icon says while no run is going on.
inline constexpr char kIdleTrayTip[] = "Bramblequist is idle";

enum class CursorKind { kNormal, kBusyInBackground, kBusy };

// Pages of PageControl1; the value is the tab's index.
enum class Page : int { kProjects = 0, kDirectories = 1, kFilesLayout = 2, kOptions = 3 };

// What a run needs of the main window. The Qt window implements it; tests use a
// recording fake. Any thread that runs the core may call it: an implementation carries
// calls from a worker thread to its user-interface thread (blocking where an answer is
// needed). The core owns the data of the status list and sends the window what it shows.
class Window : public MessageSink {
 public:
  // Status list (ListView1): rows arrive in batches, in list order.
  virtual void ClearStatusList() = 0;
  virtual void AppendStatusRows(StatusRows rows) = 0;

  // Memo1 (the status memo) and Memo3 (the pairs memo) of the "Files layout" page.
  virtual void SetMemo1(std::vector<std::string> lines) = 0;
  virtual void SetMemo3(std::vector<std::string> lines) = 0;
  virtual void AppendMemo3(std::string line) = 0;
  // What Memo1 holds now, a line each. A project run copies it into Memo3; a window
  // that never hosts a project run may leave it empty.
  virtual std::vector<std::string> Memo1Lines() { return {}; }

  virtual void SetLabel3Visible(bool visible) = 0;
  virtual void SetLabel3(std::string text) = 0;
  virtual void SetNextButtonEnabled(bool enabled) = 0;
  virtual void SetFinishButtonEnabled(bool enabled) = 0;
  // ProgressBar1, 0 to 100; repainted at once.
  virtual void SetProgress(int position) = 0;
  // The tray icon's hint; kIdleTrayTip between runs.
  virtual void SetTrayTip(std::string tip) = 0;
  virtual void SetCursor(CursorKind cursor) = 0;
  virtual Page ActivePage() = 0;
  virtual void SetActivePage(Page page) = 0;

  // The fields of the directory page.
  virtual std::string DirPath1() = 0;
  virtual std::string DirPath2() = 0;
  virtual void SetDirPaths(std::string dirPath1, std::string dirPath2) = 0;
  virtual std::string FilterMask() = 0;
  virtual std::string Exclude() = 0;
  virtual void SetMasks(std::string filterMask, std::string exclude) = 0;

  // Handles every pending window message. Does nothing off the user-interface thread,
  // whose own loop does that work there.
  virtual void ProcessMessages() = 0;

  // Between these two calls a long loop reports a step per row through SetMemo1,
  // SetMemo3, SetTrayTip and SetProgress, and pumps through ProcessMessages after every
  // row. A window may then show only the latest value of each, a few times a second,
  // and pump only every few milliseconds; it shows the latest values before it carries
  // out any other call and at EndProgressSteps, so that what follows finds them in
  // place. Called in pairs, by the thread that runs the loop.
  virtual void BeginProgressSteps() {}
  virtual void EndProgressSteps() {}
  virtual bool ApplicationClosing() = 0;
};

// BeginProgressSteps and EndProgressSteps around a scope, ended on every way out of it.
class ProgressSteps {
 public:
  explicit ProgressSteps(Window& window) : window_(window) { window_.BeginProgressSteps(); }
  ~ProgressSteps() { window_.EndProgressSteps(); }
  ProgressSteps(const ProgressSteps&) = delete;
  ProgressSteps& operator=(const ProgressSteps&) = delete;

 private:
  Window& window_;
};

}  // namespace bq
