#pragma once

#include <string>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace bq {

// The "Options" page of the main window: the settings of unattended runs and the product
// information. Places its controls on the notebook's page it is given, whose widget tree
// owns them; each carries its component name as its Qt object name. `dataDir` is the
// directory of log.txt, which the product information names. UI thread only.
class OptionsPage {
 public:
  OptionsPage(QWidget* page, const std::string& dataDir);

  QCheckBox* AutomateMinimize = nullptr;       // "Minimize to system tray.", checked at start
  QCheckBox* BreakOnAutomateErrors = nullptr;  // "Break synchronize on file errors."
  QPlainTextEdit* Memo2 = nullptr;             // the product information
  // "Full synchronise remembers the last run", clear at start: deletions travel and a
  // file changed on both sides is a conflict (see the user guide).
  QCheckBox* RememberFullSync = nullptr;
  // Keeping and undo: "Keep replaced and deleted files in the trash" (checked at start),
  // the days after which our runs' kept files leave the trash (0: never), what the last
  // run did, and "Undo last run...".
  QCheckBox* KeepInTrash = nullptr;
  QSpinBox* KeepDays = nullptr;
  QLabel* LastRun = nullptr;
  QPushButton* UndoButton = nullptr;
};

}  // namespace bq
