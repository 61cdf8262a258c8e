#pragma once

#include <cstddef>
#include <vector>

#include "core/copy_option.h"
#include "core/status_row.h"

namespace bq {

// What planning needs of the main window beyond `Window`: the copy options and the
// "Delete files" box of the "Files layout" page, the status list's selection, and the
// means to show the list again after rows were removed. The Qt window implements it;
// tests use a recording fake. Any thread that runs the core may call it: an
// implementation carries calls from a worker thread to its user-interface thread,
// blocking where an answer is needed.
class FilesLayoutControls {
 public:
  virtual ~FilesLayoutControls() = default;

  // The radio button of GroupBox1 that is checked now.
  virtual CopyOption CurrentCopyOption() = 0;
  // The checked state of DeleteFiles, whether or not the box is enabled.
  virtual bool DeleteFilesChecked() = 0;

  // Indexes of the selected rows of ListView1, in any order. The shown list mirrors
  // RunState::StatusList row for row, so the indexes are valid there too.
  virtual std::vector<size_t> SelectedStatusRows() = 0;
  // Shows `rows` in ListView1 in place of what it held, with exactly the rows at
  // `selectedRows` selected.
  virtual void ReplaceStatusRows(StatusRows rows, std::vector<size_t> selectedRows) = 0;

  // Paints Label3 now, so that its text is seen while the calling thread stays busy.
  virtual void RepaintLabel3() = 0;
};

}  // namespace bq
