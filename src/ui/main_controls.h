#pragma once

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace bq {

// The controls of the main window outside its pages (ui/pages hold those): the
// notebook, the status line and the bottom bar. Each widget also carries its component
// name as its Qt object name. Owned by the window's widget tree.
struct MainControls {
  QTabWidget* PageControl1 = nullptr;
  QLabel* Label3 = nullptr;
  QPushButton* FinishButton = nullptr;
  QPushButton* NextButton = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* HelpButton = nullptr;
  QListWidget* ListBox1 = nullptr;
};

}  // namespace bq
