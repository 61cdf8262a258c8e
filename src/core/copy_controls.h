#pragma once

#include <string>

namespace bq {

// What the copy engine needs of the main window beyond `Window` and
// `FilesLayoutControls`: the unattended-run option of the Options page and the project
// tree's selection, for the log. The Qt window implements it; tests use a fake. Any
// thread that runs the core may call it: an implementation carries a call from a worker
// thread to its user-interface thread and blocks until it has the answer.
class CopyControls {
 public:
  virtual ~CopyControls() = default;

  // The checked state of BreakOnAutomateErrors ("Break synchronize on file errors.").
  virtual bool BreakOnAutomateErrorsChecked() = 0;
  // The text of TreeView1's selected node; empty when none is selected.
  virtual std::string SelectedTreeItemText() = 0;
};

}  // namespace bq
