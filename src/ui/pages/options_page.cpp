/*
 * Builds the page's controls at fixed positions in the constructor and gives them their starting
 * values; no signal is connected here. Two group boxes hold the unattended settings and the trash
 * and undo settings, while the product text and the full synchronise option sit directly on the
 * page. Each box gets a bold style sheet first, and once its children exist a loop gives the ones
 * with text a normal weight.
 */
#include "ui/pages/options_page.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QTextOption>

#include "ui/widget_place.h"

namespace bq {
namespace {

// QString::arg puts the log's path in place of %1. The text is converted as Latin-1, so a
// character outside that set would come out wrong.
constexpr char kProductInformation[] =
    "Bramblequist 3.0 Pro\n"
    "BETA 2\n"
    "\n"
    "Keeps pairs of directories in step:\n"
    "one way, both ways, or with one side\n"
    "as the master.\n"
    "\n"
    "Every copy is written to\n"
    "%1\n"
    "\n"
    "Press F1 or \"?\" for the user guide.";

}  // namespace

OptionsPage::OptionsPage(QWidget* page, const std::string& dataDir) {
  auto* box5 =
      Place<QGroupBox>(page, "GroupBox5", 9, 9, 268, 250, "Bramblequist working unattended:");
  // Only the title is bold; the controls inside keep the page's font.
  box5->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
  AutomateMinimize =
      Place<QCheckBox>(box5, "AutomateMinimize", 12, 24, 202, 16, "Minimize to system tray.");
  AutomateMinimize->setChecked(true);
  BreakOnAutomateErrors = Place<QCheckBox>(box5, "BreakOnAutomateErrors", 12, 54, 220, 16,
                                           "Break synchronize on file errors.");
  // Continues the caption of the check box above, indented 18 pixels from that box's left edge (30
  // against 12).
  auto* label1 = Place<QLabel>(box5, "Label1", 30, 69, 184, 52,
                               "(Usually not needed. All activity is written in the log file).");
  label1->setWordWrap(true);
  label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* bevel2 = Place<QFrame>(box5, "Bevel2", 12, 123, 244, 7);
  bevel2->setFrameShape(QFrame::HLine);
  bevel2->setFrameShadow(QFrame::Sunken);
  auto* label2 = Place<QLabel>(box5, "Label2", 12, 138, 203, 79,
                               "Read the help file for further information on setting up "
                               "Bramblequist to work with the System Agent.");
  label2->setWordWrap(true);
  label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The casts give the list one element type, which the loop needs to deduce it. A text control
  // added to this box needs an entry here to get the same explicit weight; the line bevel2 has no
  // text and is left out.
  for (QWidget* child :
       {static_cast<QWidget*>(AutomateMinimize), static_cast<QWidget*>(BreakOnAutomateErrors),
        static_cast<QWidget*>(label1), static_cast<QWidget*>(label2)}) {
    child->setStyleSheet(QStringLiteral("font-weight: normal;"));
  }

  Memo2 = Place<QPlainTextEdit>(page, "Memo2", 282, 14, 271, 162);
  StyleAsPanelMemo(Memo2);
  // The log's path can be long enough to push the text past the memo's height, and the bar then
  // appears.
  Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Keeps the memo out of the Tab order and stops a click from giving it the focus.
  Memo2->setFocusPolicy(Qt::NoFocus);
  Memo2->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
  // Where the log really is: beside the program only in its build tree.
  Memo2->setPlainText(QString::fromLatin1(kProductInformation)
                          .arg(QFile::decodeName(QByteArray::fromStdString(dataDir + "/log.txt"))));
  Describe(Memo2, QStringLiteral("Product information"), QStringLiteral("About Bramblequist"));

  RememberFullSync = Place<QCheckBox>(page, "RememberFullSync", 21, 268, 256, 16,
                                      "Full synchronise remembers the last run");
  RememberFullSync->setToolTip(
      QStringLiteral("A file deleted on one side is deleted on the other; a file changed on "
                     "both sides is shown as a conflict and left alone."));
  // Shares Memo2's left edge and width and starts 4 pixels below it: 14 + 162 = 176, against 180.
  auto* box6 = Place<QGroupBox>(page, "GroupBox6", 282, 180, 271, 150, "Trash and undo:");
  box6->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
  KeepInTrash = Place<QCheckBox>(box6, "KeepInTrash", 8, 20, 258, 16,
                                 "Keep replaced and deleted files in the trash");
  KeepInTrash->setChecked(true);
  NarrowFontUntil(KeepInTrash,
                  [this] { return KeepInTrash->sizeHint().width() <= KeepInTrash->width(); });
  auto* label4 = Place<QLabel>(box6, "KeepDaysLabel", 30, 42, 90, 16, "Keep them for:");
  KeepDays = Place<QSpinBox>(box6, "KeepDays", 122, 40, 90, 20);
  // The special text further down is shown at the minimum, so the lower end must stay 0 for
  // "always" to mean 0.
  KeepDays->setRange(0, 9999);
  KeepDays->setValue(30);
  // Not added to the special text: 30 reads "30 days", 0 reads "always".
  KeepDays->setSuffix(QStringLiteral(" days"));
  // 0: our runs' kept files are never taken out of the trash.
  KeepDays->setSpecialValueText(QStringLiteral("always"));
  label4->setBuddy(KeepDays);
  // Ends at 62 + 58 = 120, just above the button at 122, so longer wrapped text has no room to
  // grow without moving the button.
  LastRun = Place<QLabel>(box6, "LastRun", 12, 62, 250, 58, "No run to undo.");
  LastRun->setWordWrap(true);
  LastRun->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  UndoButton = Place<QPushButton>(box6, "UndoButton", 12, 122, 110, 23, "Undo last run...");
  for (QWidget* child : {static_cast<QWidget*>(KeepInTrash), static_cast<QWidget*>(label4),
                         static_cast<QWidget*>(KeepDays), static_cast<QWidget*>(LastRun),
                         static_cast<QWidget*>(UndoButton)}) {
    // Without a selector the rule also reaches a control's own children, such as the spin box's
    // edit field.
    child->setStyleSheet(QStringLiteral("font-weight: normal;"));
  }
}

}  // namespace bq
