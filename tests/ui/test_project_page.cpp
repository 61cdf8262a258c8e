/*
 * Drives the project page through its widgets and checks the tree, the message boxes, the status
 * list and the files written. A typical test builds a PageFixture, selects a node, triggers a menu
 * action or button by object name, and then compares what the window shows. Status runs work on a
 * second thread, so results are read after a wait has seen the run end. Prompt answers and box
 * hooks are set before the action that uses them. Functions ending in _data supply the rows for
 * the test of the same name, and each row builds a fresh window.
 */
#include <QAbstractItemView>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QThread>
#include <QTreeView>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "projects/projects_messages.h"
#include "runs/project_run.h"
#include "support/wait_until.h"
#include "ui/input_prompt.h"
#include "ui/project_tree_model.h"
#include "window_fixture.h"

using bq::ProjectNode;
using bq::ProjectTreeModel;
using bq::testing::WindowFixture;
using bq::testing::WriteFile;
using Lines = std::vector<std::string>;

namespace {

// A window whose tree holds the project "Work" of pairs sK <=> dK on real directories
// in its ProgramDir; "-" leaves a side's directory out, other texts name one file in it.
struct PageFixture : WindowFixture {
  // Points into the window's project tree, so it outlives a model reset but not the deletion of
  // the project. Tests that delete "Work" must not use it afterwards.
  ProjectNode* project = nullptr;

  // Each text is "source|destination" and must hold a '|', because both parts are read. For
  // example {"a|", "-|"} gives s0 with a file a, an empty d0, no s1 and an empty d1. With no pairs
  // the project stays childless.
  explicit PageFixture(const QStringList& pairs = {}) {
    project = window->Projects().AppendProject("Work");
    for (int k = 0; k < pairs.size(); ++k) {
      // The split keeps empty parts, so "|" yields two empty texts and thus two empty directories.
      const QStringList sides = pairs[k].split('|');
      for (int side = 0; side < 2; ++side) {
        const QString root = Root(side == 0 ? "s" : "d", k);
        // The directory is made for every side first, so WriteFile has a parent to write into; "-"
        // then takes it away again.
        QDir().mkpath(root);
        if (sides[side] == "-")
          QDir(root).removeRecursively();
        else if (!sides[side].isEmpty())
          WriteFile(root + "/" + sides[side]);
      }
      // The pair goes straight into the tree, without the page's own add steps. It gets two
      // children: child 0 holds the filter mask, child 1 the exclude mask.
      window->Projects().AppendPair(
          project, bq::PairCaption(Bytes(Root("s", k)), Bytes(Root("d", k))), "*.*", "");
    }
    // The tree was filled without telling the model, so the model must be reset before an index is
    // taken from it. Tests that append more nodes directly do the same.
    window->ProjectsModel().Reset();
  }
  QString Root(const char* side, int k) const {
    return programDir.filePath(QString::fromLatin1(side) + QString::number(k));
  }
  // Converts to the byte form used for file names, since captions are stored as std::string bytes
  // and not as QString text.
  static std::string Bytes(const QString& text) { return QFile::encodeName(text).toStdString(); }
  QTreeView* Tree() const { return Find<QTreeView>("TreeView1"); }
  // Take indexes anew after each change to the tree: a QModelIndex does not survive a model reset,
  // while the node pointer does.
  QModelIndex IndexOf(const ProjectNode* node) const {
    return window->ProjectsModel().IndexOf(node);
  }
  void Select(const ProjectNode* node) const { Tree()->setCurrentIndex(IndexOf(node)); }
  // Fires the action directly without opening the popup. The name must be that of an existing
  // action, as the lookup result is used unchecked; a disabled action would do nothing.
  void Menu(const char* name) const {
    Find<QMenu>("PopupMenu1")->findChild<QAction*>(name)->trigger();
  }
  // Presses a status button on `node` and waits for the run's end.
  void RunButton(const char* button, const ProjectNode* node) {
    // The button works on the tree's current node, so the selection has to come first. If the
    // press starts no run, the wait below ends at once.
    Select(node);
    Button(button)->click();
    bq::testing::WaitUntil([&] { return !window->ProjectRunActive(); });
  }
  // ListBox1's lines with ProgramDir left out.
  QStringList PairsList() const {
    // A scanned pair takes two lines, first the side read as source and then the other, so a
    // reversed run on pair 0 gives "d0", "s0".
    QStringList lines;
    auto* list = Find<QListWidget>("ListBox1");
    for (int i = 0; i < list->count(); ++i)
      lines << QDir(programDir.path()).relativeFilePath(list->item(i)->text());
    return lines;
  }
  // Collects the captions of header rows and cuts the ProgramDir prefix, so ">> Directory:
  // <ProgramDir>/d0" becomes ">> Directory: d0" and can be compared with fixed text.
  QStringList Headers() const {
    QStringList headers;
    for (const bq::StatusRow& row : window->StatusList().Rows()) {
      if (row.IsHeader())
        headers << QString::fromStdString(row.Caption).replace(programDir.path() + "/", QString());
    }
    return headers;
  }
  // The boxes add up over the fixture's life, oldest first, so a comparison with the whole list
  // also proves that no further box came up.
  Lines Boxes() const { return window->Boxes().Shown(); }
};

}  // namespace

// QtTest calls the private slots in order of declaration and runs a test once per row of its _data
// slot. The tests share no members, so they do not depend on one another.
class ProjectPageTest : public QObject {
  Q_OBJECT

 private slots:
  void treeLooksAndMenuOrder();
  void imageRules_data();
  void imageRules();
  void expandingByDoubleClickOpensTheFolder();
  void addProject_data();
  void addProject();
  void addDirectory_data();
  void addDirectory();
  void modify_data();
  void modify();
  void deleteItem_data();
  void deleteItem();
  void changesKeepOtherProjectsAsShown_data();
  void changesKeepOtherProjectsAsShown();
  void statusButtons_data();
  void statusButtons();
  void buttonPressedWhileBusy();
  void missingPairInsideProjectOfThree();
  void escapeDuringSecondPair();
  void escapeAfterTheLastStepAbortsNothing();
  void bytesThatAreNotUtf8();
  void editKeepsTheBytesItLeft_data();
  void editKeepsTheBytesItLeft();
  void unattendedMasterSynchroniseUpToDate();
};

void ProjectPageTest::treeLooksAndMenuOrder() {
  WindowFixture f;
  auto* tree = f.Find<QTreeView>("TreeView1");
  QCOMPARE(tree->indentation(), 19);
  QVERIFY(!tree->rootIsDecorated());
  QCOMPARE(tree->toolTip(), QString("Use right mouse for speed menu"));
  QStringList captions;
  // Separators are written as "-", so the comparison pins the grouping of the menu as well as its
  // order.
  for (QAction* action : f.Find<QMenu>("PopupMenu1")->actions())
    captions << (action->isSeparator() ? "-" : action->text());
  QCOMPARE(captions,
           (QStringList{"Add new project", "Add directory to project", "Modify", "-", "Delete item",
                        "-", "Status ->", "<- Status", "Status <=>", "Status >>", "<< Status"}));
}

// The normal image follows the caption's first word in any letter case, while the selected image
// follows the node's position. A first child edited to "Exclude (*.*)" therefore has image 3 but
// keeps selected image 2.
void ProjectPageTest::imageRules_data() {
  QTest::addColumn<int>("child");  // -1 the pair, 0 its first mask node, 1 its second
  QTest::addColumn<QString>("caption");
  QTest::addColumn<int>("image");
  QTest::addColumn<int>("selectedImage");
  QTest::newRow("pair") << -1 << "" << 0 << 0;
  QTest::newRow("filter") << 0 << "Filter (*.*)" << 2 << 2;
  QTest::newRow("filter lower case") << 0 << "filter (*.pas)" << 2 << 2;
  QTest::newRow("exclude") << 1 << "Exclude ()" << 3 << 3;
  QTest::newRow("first child edited to exclude") << 0 << "Exclude (*.*)" << 3 << 2;
  QTest::newRow("second child edited to filter") << 1 << "FILTER (x)" << 2 << 3;
}

void ProjectPageTest::imageRules() {
  QFETCH(int, child);
  QFETCH(QString, caption);
  QFETCH(int, image);
  QFETCH(int, selectedImage);
  PageFixture f({"|"});
  ProjectNode* node = f.project->Child(0);
  // For the pair itself (-1) the caption column is unused. For a mask node the caption is set on
  // the node directly, past the checks that an edit in the tree goes through.
  if (child >= 0) {
    node = node->Child(child);
    node->SetCaption(caption.toStdString());
  }
  const QModelIndex index = f.IndexOf(node);
  QCOMPARE(index.data(ProjectTreeModel::kImageIndexRole).toInt(), image);
  QCOMPARE(index.data(ProjectTreeModel::kSelectedIndexRole).toInt(), selectedImage);
  QVERIFY(!index.data(Qt::DecorationRole).value<QIcon>().isNull());
}

// Opening a project changes its selected image from 0 to 1 and closing it changes it back, while
// the normal image stays 0. The index can be kept throughout because nothing here resets the
// model.
void ProjectPageTest::expandingByDoubleClickOpensTheFolder() {
  PageFixture f({"|"});
  const QModelIndex project = f.IndexOf(f.project);
  f.Select(f.project);
  // visualRect answers in viewport coordinates, which is why the mouse events go to the viewport
  // and not to the tree widget.
  const QPoint at = f.Tree()->visualRect(project).center();
  QTest::mouseClick(f.Tree()->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(f.Tree()->viewport(), Qt::LeftButton, {}, at);
  bq::testing::WaitUntil([&] { return f.Tree()->isExpanded(project); });
  QCOMPARE(project.data(ProjectTreeModel::kSelectedIndexRole).toInt(), 1);
  QCOMPARE(project.data(ProjectTreeModel::kImageIndexRole).toInt(), 0);
  QTest::mouseDClick(f.Tree()->viewport(), Qt::LeftButton, {}, at);
  bq::testing::WaitUntil([&] { return !f.Tree()->isExpanded(project); });
  QCOMPARE(project.data(ProjectTreeModel::kSelectedIndexRole).toInt(), 0);
}

// Cancel and an empty name are separate rows because they end differently: a cancelled prompt
// stops the add, while an empty name is accepted and creates a project with an empty caption.
void ProjectPageTest::addProject_data() {
  QTest::addColumn<bool>("cancel");
  QTest::addColumn<QString>("name");
  QTest::newRow("cancel") << true << "";
  QTest::newRow("empty name") << false << "";
  QTest::newRow("named") << false << "Backup of Work";
}

// Adding a project takes two steps: the prompt asks for the name, then the window enters OkMode on
// page 1 until the directories are confirmed with Button2. The project is looked up after that
// confirmation.
void ProjectPageTest::addProject() {
  QFETCH(bool, cancel);
  QFETCH(QString, name);
  PageFixture f;
  f.window->ProjectsTab().NewProjectName = "Offered";
  // The answer must be queued before the menu action, which shows the prompt. No value stands for
  // cancel, an empty string for an empty name.
  f.window->Prompt().SetNextAnswer(cancel ? std::nullopt
                                          : std::optional<std::string>(name.toStdString()));
  f.Menu("Addnewproject1");
  const bq::InputPrompt::Shown& prompt = f.window->Prompt().ShownPrompts().at(0);
  QCOMPARE(prompt.title, std::string("Add new Project"));
  QCOMPARE(prompt.label, std::string("Enter name of project"));
  QCOMPARE(prompt.initialText, std::string("Offered"));
  QCOMPARE(prompt.maxLength, 255);
  // After a cancel the page must be as before: no OkMode, still page 0, and the offered name
  // unchanged.
  if (cancel) {
    QVERIFY(!f.window->OkMode());
    QCOMPARE(f.window->ProjectsTab().NewProjectName, std::string("Offered"));
    QCOMPARE(f.Pages()->currentIndex(), 0);
    return;
  }
  QVERIFY(f.window->OkMode());
  QCOMPARE(f.Pages()->currentIndex(), 1);
  QCOMPARE(f.Boxes().back(),
           std::string("After selecting the source and destination directory, press OK"));
  f.TypeDirectories("/Data/Src", "/Backup/Src");
  f.Button("Button2")->click();
  QCOMPARE(f.window->Projects().ProjectCount(), 2);
  // The fixture's "Work" is project 0, so the new one is project 1.
  const ProjectNode* added = f.window->Projects().Project(1);
  QCOMPARE(added->Caption(), name.toStdString());
  QCOMPARE(added->Child(0)->Caption(), std::string("/Data/Src <=> /Backup/Src"));
  QCOMPARE(added->Child(0)->Child(0)->Caption(), std::string("Filter (*.*)"));
  QCOMPARE(added->Child(0)->Child(1)->Caption(), std::string("Exclude ()"));
  QFile file(f.programDir.filePath("projects.txt"));
  // Opened without text mode, so the CRLF line ends reach the comparison unchanged. The pair's
  // line is followed by its mask and an empty line.
  QVERIFY(file.open(QIODevice::ReadOnly));
  QVERIFY(file.readAll().contains("/Data/Src <=> /Backup/Src\r\n*.*\r\n\r\n"));
}

void ProjectPageTest::addDirectory_data() {
  QTest::addColumn<int>("pairs");
  QTest::addColumn<QString>("message");
  QTest::newRow("filter node selected") << 1 << "";
  QTest::newRow("project without pairs")
      << 0 << "Select parent before adding a new directory to the project.";
}

// With a mask node selected, the add climbs to the project that holds it and selects that project.
// A selected project without pairs is refused with a box, and OkMode stays off.
void ProjectPageTest::addDirectory() {
  QFETCH(int, pairs);
  QFETCH(QString, message);
  PageFixture f(pairs == 1 ? QStringList{"|"} : QStringList{});
  // A second project that must stay empty, which shows that the new pair goes to the selected
  // project and not to the last one.
  f.window->Projects().AppendProject("Other");
  f.window->ProjectsModel().Reset();
  f.Select(pairs == 1 ? f.project->Child(0)->Child(0) : f.project);
  f.Menu("Adddirectorytoproject1");
  if (!message.isEmpty()) {
    QCOMPARE(f.Boxes(), Lines{message.toStdString()});
    QVERIFY(!f.window->OkMode());
    return;
  }
  QCOMPARE(f.window->ProjectsTab().SelectedNode(), f.project);
  QVERIFY(f.window->OkMode());
  f.TypeDirectories("/a", "/b");
  f.Button("Button2")->click();
  QCOMPARE(f.project->ChildCount(), 2);
  QCOMPARE(f.project->Child(1)->Caption(), std::string("/a <=> /b"));
  // The indexes are taken after the confirmation, since the add changes the tree. Reading through
  // them checks that the model shows the new nodes, not just that the tree holds them.
  const QModelIndex filter = f.IndexOf(f.project->Child(1)->Child(0));
  const QModelIndex exclude = f.IndexOf(f.project->Child(1)->Child(1));
  QCOMPARE(filter.data().toString(), QString("Filter (*.*)"));
  QCOMPARE(exclude.data().toString(), QString("Exclude ()"));
  QCOMPARE(filter.data(ProjectTreeModel::kSelectedIndexRole).toInt(), 2);
  QCOMPARE(exclude.data(ProjectTreeModel::kSelectedIndexRole).toInt(), 3);
  QCOMPARE(f.window->Projects().Project(1)->ChildCount(), 0);
  QVERIFY(!f.window->ProjectsTab().AddingToProject);
}

// Each level has its own rule. A project takes any text, a pair must contain <=> with or without
// spaces around it, and a mask node must keep the word Filter or Exclude in any case. Changing one
// of these two words into the other is allowed.
void ProjectPageTest::modify_data() {
  QTest::addColumn<int>("level");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("message");
  QTest::newRow("project renamed") << 0 << "Anything at all" << true << "";
  QTest::newRow("pair with arrow") << 1 << "/a<=>/b" << true << "";
  QTest::newRow("pair without arrow")
      << 1 << "/a => /b" << false << "Directory string must include <=>";
  QTest::newRow("filter lower case") << 2 << "filter (*.pas)" << true << "";
  QTest::newRow("filter made exclude") << 2 << "EXCLUDE (*.tmp)" << true << "";
  QTest::newRow("mask word altered")
      << 2 << "Filler (*.*)" << false << "Filter or Exclude must not be altered";
}

void ProjectPageTest::modify() {
  QFETCH(int, level);
  QFETCH(QString, text);
  QFETCH(bool, accepted);
  QFETCH(QString, message);
  PageFixture f({"|"});
  ProjectNode* node = level == 0 ? f.project : f.project->Child(0);
  if (level == 2)
    node = node->Child(0);
  const std::string before = node->Caption();
  // A mask node lies two levels below its project, so the branches are opened first to give the
  // selected row a place for its editor.
  f.Tree()->expandAll();
  f.Select(node);
  f.Menu("Modify1");
  // The in-place editor is a QLineEdit inside the viewport. Its appearance marks the start of the
  // edit, and its disappearance, awaited after Return, marks the end.
  bq::testing::WaitUntil([&] { return f.Tree()->viewport()->findChild<QLineEdit*>() != nullptr; });
  QCOMPARE(f.window->ProjectsTab().CaptionBeforeEdit, before);
  QLineEdit* editor = f.Tree()->viewport()->findChild<QLineEdit*>();
  editor->setText(text);
  QTest::keyClick(editor, Qt::Key_Return);
  bq::testing::WaitUntil([&] { return f.Tree()->viewport()->findChild<QLineEdit*>() == nullptr; });
  // A refused text leaves the node with the caption it had before the edit.
  QCOMPARE(node->Caption(), accepted ? text.toStdString() : before);
  if (message.isEmpty()) {
    // One pass of the event loop gives a late box the chance to appear before the list is checked
    // to be empty.
    QTest::qWait(0);
    QVERIFY(f.Boxes().empty());
  } else {
    // The refusal may come after the editor has gone, so the box is awaited rather than read at
    // once.
    bq::testing::WaitUntil([&] { return f.Boxes() == Lines{message.toStdString()}; });
  }
}

// projectsLeft counts "Work" and "Other" together, and pairsLeft counts the pairs of "Work".
// Deleting one of two pairs leaves 2 and 1. Deleting the only pair removes its project too, which
// leaves 1 and 0.
void ProjectPageTest::deleteItem_data() {
  QTest::addColumn<int>("pairs");
  QTest::addColumn<QString>("target");
  QTest::addColumn<int>("projectsLeft");
  QTest::addColumn<int>("pairsLeft");
  QTest::addColumn<QString>("message");
  QTest::newRow("pair of two") << 2 << "pair" << 2 << 1 << "";
  QTest::newRow("the only pair") << 1 << "pair" << 1 << 0 << "";
  QTest::newRow("a project") << 2 << "project" << 1 << 0 << "";
  QTest::newRow("a mask node") << 1 << "mask" << 2 << 1 << "Select an item to delete";
}

void ProjectPageTest::deleteItem() {
  QFETCH(int, pairs);
  QFETCH(QString, target);
  QFETCH(int, projectsLeft);
  QFETCH(int, pairsLeft);
  QFETCH(QString, message);
  PageFixture f(pairs == 2 ? QStringList{"|", "|"} : QStringList{"|"});
  ProjectNode* other = f.window->Projects().AppendProject("Other");
  f.window->Projects().AppendPair(other, "/x <=> /y", "*", "");
  f.window->ProjectsModel().Reset();
  f.Select(target == "project" ? f.project
           : target == "pair"  ? f.project->Child(0)
                               : f.project->Child(0)->Child(1));
  f.Menu("Deleteitem1");
  bq::ProjectTree& tree = f.window->Projects();
  QCOMPARE(tree.ProjectCount(), projectsLeft);
  // "Other" must be the last project in each case, so a delete that hit the wrong project would
  // show here.
  QCOMPARE(tree.Project(projectsLeft - 1)->Caption(), std::string("Other"));
  // Project 0 is "Work" only while two projects are left; otherwise "Work" is gone and its pairs
  // count as 0.
  QCOMPARE(projectsLeft == 2 ? tree.Project(0)->ChildCount() : 0, pairsLeft);
  QCOMPARE(f.Boxes(), message.isEmpty() ? Lines{} : Lines{message.toStdString()});
  // Filling the tree directly writes no file, so projects.txt exists only if the delete went
  // through and saved. A refused delete must not write it.
  QCOMPARE(QFile::exists(f.programDir.filePath("projects.txt")), message.isEmpty());
}

// An add or a delete in one project leaves what the user opened and selected elsewhere.
void ProjectPageTest::changesKeepOtherProjectsAsShown_data() {
  QTest::addColumn<QString>("change");
  QTest::newRow("new project") << "new project";
  QTest::newRow("pair added to another project") << "add pair";
  QTest::newRow("another project deleted") << "delete";
}

void ProjectPageTest::changesKeepOtherProjectsAsShown() {
  QFETCH(QString, change);
  PageFixture f({"|", "|"});
  ProjectNode* other = f.window->Projects().AppendProject("Other");
  f.window->Projects().AppendPair(other, "/o <=> /p", "*.*", "");
  f.window->ProjectsModel().Reset();
  f.Tree()->expand(f.IndexOf(f.project));
  f.Tree()->expand(f.IndexOf(f.project->Child(0)));
  // The second pair is selected but left closed, so the checks below can tell a restored view from
  // one that is simply expanded everywhere.
  const ProjectNode* selected = f.project->Child(1);
  if (change == "new project") {
    f.Select(selected);
    f.window->Prompt().SetNextAnswer(std::string("New"));
    f.Menu("Addnewproject1");
    f.TypeDirectories("/n", "/m");
    f.Button("Button2")->click();
    QCOMPARE(f.window->Projects().ProjectCount(), 3);
  } else if (change == "add pair") {
    f.Select(other->Child(0));
    f.Menu("Adddirectorytoproject1");
    f.TypeDirectories("/q", "/r");
    f.Button("Button2")->click();
    QCOMPARE(other->ChildCount(), 2);
    selected = other;  // the add selects the project it adds to
  } else {
    f.Select(other);
    f.Menu("Deleteitem1");
    QCOMPARE(f.window->Projects().ProjectCount(), 1);
    // Choosing the project to delete moved the selection, so it is set again here. This row
    // therefore tests the expanded state, and that selecting still works after the delete.
    f.Select(selected);
  }
  QVERIFY(f.Tree()->isExpanded(f.IndexOf(f.project)));
  QVERIFY(f.Tree()->isExpanded(f.IndexOf(f.project->Child(0))));
  QVERIFY(!f.Tree()->isExpanded(f.IndexOf(f.project->Child(1))));
  QCOMPARE(f.window->ProjectsTab().SelectedNode(), selected);
  QVERIFY(f.window->Projects().HasStandardShape());
}

// A run on one pair has no header rows, while a project run has one per pair, or two per pair for
// "Status <=>". The pairs column lists the sides in the order they are scanned, so the reversed
// buttons put d before s.
void ProjectPageTest::statusButtons_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<bool>("wholeProject");
  QTest::addColumn<QStringList>("headers");
  QTest::addColumn<QStringList>("pairs");
  QTest::addColumn<bool>("deleteFilesEnabled");
  QTest::addColumn<QString>("caption");
  const QString source = "Status of source file";
  QTest::newRow("Status -> pair") << "DisplayStatus" << false << QStringList{}
                                  << QStringList{"s1", "d1"} << false << source;
  QTest::newRow("<- Status pair") << "StatusReversedButton" << false << QStringList{}
                                  << QStringList{"d1", "s1"} << false << source;
  QTest::newRow("Status <=> project")
      << "FullSyncBothWays" << true
      << QStringList{">> Directory: d0", "<< Directory: s0", ">> Directory: d1", "<< Directory: s1"}
      << QStringList{"s0", "d0", "s1", "d1"} << false << "File status";
  QTest::newRow("Status >> project")
      << "Button3" << true << QStringList{">> Directory: d0", ">> Directory: d1"}
      << QStringList{"s0", "d0", "s1", "d1"} << true << source;
  QTest::newRow("<< Status project")
      << "Button5" << true << QStringList{">> Directory: s0", ">> Directory: s1"}
      << QStringList{"d0", "s0", "d1", "s1"} << true << source;
}

void ProjectPageTest::statusButtons() {
  QFETCH(QString, button);
  QFETCH(bool, wholeProject);
  QFETCH(QStringList, headers);
  QFETCH(QStringList, pairs);
  QFETCH(bool, deleteFilesEnabled);
  QFETCH(QString, caption);
  PageFixture f({"a|b", "a|b"});
  auto* deleteFiles = f.Find<QCheckBox>("DeleteFiles");
  // The box starts in the opposite state to the expected one, so the check passes only if the run
  // itself sets it.
  deleteFiles->setEnabled(!deleteFilesEnabled);
  f.RunButton(button.toLatin1().constData(), wholeProject ? f.project : f.project->Child(1));
  QVERIFY(f.Boxes().empty());
  QCOMPARE(f.Headers(), headers);
  QCOMPARE(f.PairsList(), pairs);
  // The two sides hold different files, a and b, so there must be file rows beyond the headers.
  QVERIFY(f.window->StatusList().rowCount() > headers.size());
  QCOMPARE(deleteFiles->isEnabled(), deleteFilesEnabled);
  QCOMPARE(f.Find<QTreeView>("ListView1")->model()->headerData(1, Qt::Horizontal).toString(),
           caption);
  QCOMPARE(f.Pages()->currentIndex(), 2);
  QVERIFY(!f.window->State().Busy);
  QVERIFY(!f.window->State().Reversed);
  QVERIFY(!f.Find<QPlainTextEdit>("Memo3")->toPlainText().isEmpty());
  // The field shows the first side of the last pair scanned. That is the second entry from the
  // end: "d1" gives the letter d, and with index 1 the path of d1. Each row ends with pair 1,
  // hence the fixed index.
  QCOMPARE(f.Edit("DirPath1")->text(), f.Root(pairs[pairs.size() - 2].left(1).toLatin1(), 1));

  // A Filter node is refused with its message, and so is the menu twin.
  f.Select(f.project->Child(0)->Child(0));
  f.Menu("Status2");
  QCOMPARE(f.Boxes(), Lines{bq::kFilterSelectedMessage});
  QVERIFY(!f.window->ProjectRunActive());
}

void ProjectPageTest::buttonPressedWhileBusy() {
  // The second pair's missing directory raises a box, which holds the worker.
  PageFixture f({"a|", "a|-", "a|"});
  // The hook runs for every box, and this flag limits the presses to the first one. It also proves
  // afterwards that the hook ran at all.
  bool pressed = false;
  f.window->Boxes().SetOnShown([&](const std::string&) {
    if (pressed)
      return;
    pressed = true;
    QVERIFY(f.window->ProjectRunActive());
    f.Button("FullSyncBothWays")->click();
    f.Select(f.project->Child(2));
    f.Menu("Deleteitem1");
    f.Menu("Addnewproject1");
    // The running button uses kOneWay; had the press of FullSyncBothWays been taken, the method
    // would differ. A failed check inside the hook leaves just the hook, but still fails the test.
    QCOMPARE(f.window->State().SyncMethod, bq::SyncMethodKind::kOneWay);
  });
  f.RunButton("DisplayStatus", f.project);
  QVERIFY(pressed);
  QCOMPARE(f.project->ChildCount(), 3);
  QVERIFY(f.window->Prompt().ShownPrompts().empty());
  // Pairs 0 and 2 give one header each and the pair with the missing directory gives none. The
  // column caption checked next would read "File status" if the second button had taken effect.
  QCOMPARE(f.Headers().size(), 2);
  QCOMPARE(f.Find<QTreeView>("ListView1")->model()->headerData(1, Qt::Horizontal).toString(),
           QString("Status of source file"));
}

// A missing source directory in the middle raises a single box and drops that pair from both
// lists, while the pairs before and after it are scanned as usual.
void ProjectPageTest::missingPairInsideProjectOfThree() {
  PageFixture f({"a|", "-|", "a|"});
  f.RunButton("DisplayStatus", f.project);
  QCOMPARE(f.Boxes(), Lines{bq::kInvalidDirectoriesMessage});
  QCOMPARE(f.PairsList(), (QStringList{"s0", "d0", "s2", "d2"}));
  QCOMPARE(f.Headers(), (QStringList{">> Directory: d0", ">> Directory: d2"}));
}

void ProjectPageTest::escapeDuringSecondPair() {
  PageFixture f({"a|", "-|", "a|"});
  f.window->Boxes().SetOnShown([&](const std::string& text) {
    // The abort message is a box too and calls this hook again, so the text is checked in order to
    // send Escape just once, while the second pair's box is up.
    if (text == bq::kInvalidDirectoriesMessage)
      QTest::keyClick(f.Tree(), Qt::Key_Escape);
  });
  f.RunButton("StatusReversedButton", f.project);
  QCOMPARE(f.Boxes(), (Lines{bq::kInvalidDirectoriesMessage, bq::kOperationAbortedMessage}));
  QCOMPARE(f.PairsList(), (QStringList{"d0", "s0"}));  // the third pair was not scanned
  // The abort empties the status list, although the first pair had been scanned and stays in
  // ListBox1. Reversed must be reset as well, or the next run would start with swapped sides.
  QCOMPARE(f.window->StatusList().rowCount(), 0);
  QVERIFY(!f.window->State().Busy);
  QVERIFY(!f.window->State().Reversed);
  QVERIFY(!f.Button("FinishButton")->isEnabled());
}

// The plan is the run's closing step: an Escape that arrives while it asks for free
// space comes after the last pair was scanned, and the finished plan must stay.
void ProjectPageTest::escapeAfterTheLastStepAbortsNothing() {
  PageFixture f({"a|", "b|"});
  bool pressed = false;
  f.fileSystem.onFreeSpace = [&] {
    // A call on the user-interface thread must return at once: the loop below would block the very
    // thread that has to take the key. Later calls are passed over too.
    if (pressed || QThread::currentThread() == qApp->thread())
      return;
    pressed = true;
    // Posting is allowed from another thread and hands the event over to Qt, which deletes it;
    // sending the key directly from the worker is not allowed for a widget.
    QCoreApplication::postEvent(f.Tree(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    // The user-interface thread takes the key while the run still holds Busy; however
    // long that takes, the run waits for it (a hang is the watchdog's to end).
    while (!f.window->State().AbortRequested)
      QThread::msleep(1);
  };
  f.RunButton("DisplayStatus", f.project);
  QVERIFY(pressed);
  // The request stays recorded although nothing was aborted, so this flag alone does not mean that
  // a run was cut short.
  QVERIFY(f.window->State().AbortRequested);
  QVERIFY(f.Boxes().empty());
  QCOMPARE(f.Headers(), (QStringList{">> Directory: d0", ">> Directory: d1"}));
  // Two headers plus one file row for each pair, a and b.
  QCOMPARE(f.window->StatusList().rowCount(), 4);
  QVERIFY(f.Button("FinishButton")->isEnabled());
  QVERIFY(f.Find<QPlainTextEdit>("Memo1")->toPlainText().endsWith(
      "Click Finish to begin copying files."));
  QVERIFY(!f.window->State().Busy);
}

// Both sides hold a file of the same name, and the unattended run finds nothing to copy. It must
// end with exit code 0 and no box, and leave its result in log.txt.
void ProjectPageTest::unattendedMasterSynchroniseUpToDate() {
  PageFixture f({"a|a"});
  f.window->State().Automated = true;
  f.Find<QCheckBox>("BreakOnAutomateErrors")->setChecked(true);
  // The project is given by its index, here 0 for "Work", and true means the press was accepted.
  // Index 99 at the end matches no project and gives false.
  QVERIFY(f.window->PressStatusButtonOnItem(bq::SyncMethodKind::kMasterSync, 0));
  bq::testing::WaitUntil([&] { return !f.window->ProjectRunActive(); });
  QCOMPARE(f.window->Port().RequestedExitCode(), 0);
  QVERIFY(f.Boxes().empty());
  QFile log(f.programDir.filePath("log.txt"));
  QVERIFY(log.open(QIODevice::ReadOnly));
  // Only the end of the log is compared, so lines written earlier in the session do not matter.
  QVERIFY(
      log.readAll().endsWith("Session name to synchronize : Work\r\n"
                             "Status: All files are uptodate.\r\nNothing was done.\r\n"));
  QVERIFY(!f.window->PressStatusButtonOnItem(bq::SyncMethodKind::kMasterSync, 99));
}

// A pair whose source path and exclude mask are not UTF-8 runs from the tree, and an
// in-place edit that changes nothing keeps the bytes that show as replacement characters.
void ProjectPageTest::bytesThatAreNotUtf8() {
  // The fixture gets no pairs because its paths pass through QString, which cannot carry a byte
  // such as 0xff that is not valid UTF-8.
  PageFixture f;
  const std::string home = PageFixture::Bytes(f.programDir.path());
  const std::string source = home + "/s\xff";
  // The directories and files are made with POSIX calls, which take the raw bytes of the name as
  // they are.
  QVERIFY(::mkdir(source.c_str(), 0755) == 0);
  QVERIFY(::mkdir((home + "/d").c_str(), 0755) == 0);
  for (const char* name : {"/kept.txt", "/\xfe-left.txt"})
    ::close(::open((source + name).c_str(), O_WRONLY | O_CREAT, 0644));
  const std::string caption = bq::PairCaption(source, home + "/d");
  ProjectNode* pair = f.window->Projects().AppendPair(f.project, caption, "*", "\xfe*");
  f.window->ProjectsModel().Reset();

  f.RunButton("Button3", pair);
  QCOMPARE(f.Boxes(), Lines{});
  QCOMPARE(f.PairsList().size(), 2);
  QStringList rows;
  for (const bq::StatusRow& row : f.window->StatusList().Rows())
    rows << QString::fromStdString(row.Caption);
  // The exclude mask "\xfe*" must match on the raw byte and drop the second file. A single pair
  // has no header, so kept.txt is the only row.
  QCOMPARE(rows, QStringList{"kept.txt"});

  // The editor commits what it shows, replacement characters included.
  f.Tree()->expandAll();
  // Both kinds of node are tried: the pair carries the byte 0xff in its path, its second child the
  // byte 0xfe in the exclude mask.
  for (ProjectNode* node : {pair, pair->Child(1)}) {
    const std::string before = node->Caption();
    f.Select(node);
    f.Menu("Modify1");
    bq::testing::WaitUntil(
        [&] { return f.Tree()->viewport()->findChild<QLineEdit*>() != nullptr; });
    QTest::keyClick(f.Tree()->viewport()->findChild<QLineEdit*>(), Qt::Key_Return);
    bq::testing::WaitUntil(
        [&] { return f.Tree()->viewport()->findChild<QLineEdit*>() == nullptr; });
    QCOMPARE(QByteArray::fromStdString(node->Caption()), QByteArray::fromStdString(before));
  }
  // QTemporaryDir names its files through QString and would leave these behind.
  std::filesystem::remove_all(source);
}

// Bytes outside the changed part must survive, on both sides of it. With "/\xfe/a <=> /\xff",
// turning a into b keeps 0xfe before and 0xff after the change. If the user overwrites the
// replacement character itself, its byte goes: "/s\xff" becomes "/sx".
void ProjectPageTest::editKeepsTheBytesItLeft_data() {
  QTest::addColumn<QByteArray>("caption");
  QTest::addColumn<QString>("from");  // the part of the shown text the user replaces
  QTest::addColumn<QString>("to");
  QTest::addColumn<QByteArray>("edited");
  const QString bad = QString(QChar::ReplacementCharacter);
  QTest::newRow("unchanged") << QByteArray("/s\xff <=> /d") << QString() << QString()
                             << QByteArray("/s\xff <=> /d");
  QTest::newRow("destination changed") << QByteArray("/s\xff <=> /d") << "/d"
                                       << "/e" << QByteArray("/s\xff <=> /e");
  QTest::newRow("changed between two such bytes") << QByteArray("/\xfe/a <=> /\xff") << "/a <=>"
                                                  << "/b <=>" << QByteArray("/\xfe/b <=> /\xff");
  QTest::newRow("the shown replacement replaced")
      << QByteArray("/s\xff <=> /d") << bad << "x" << QByteArray("/sx <=> /d");
  QTest::newRow("UTF-8 beside the change") << QByteArray("/caf\xc3\xa9 <=> /d") << "/d"
                                           << "/e" << QByteArray("/caf\xc3\xa9 <=> /e");
}

void ProjectPageTest::editKeepsTheBytesItLeft() {
  QFETCH(QByteArray, caption);
  QFETCH(QString, from);
  QFETCH(QString, to);
  QFETCH(QByteArray, edited);
  PageFixture f;
  ProjectNode* pair = f.window->Projects().AppendPair(f.project, caption.toStdString(), "*", "");
  f.window->ProjectsModel().Reset();
  f.Tree()->expandAll();
  f.Select(pair);
  f.Menu("Modify1");
  bq::testing::WaitUntil([&] { return f.Tree()->viewport()->findChild<QLineEdit*>() != nullptr; });
  QLineEdit* editor = f.Tree()->viewport()->findChild<QLineEdit*>();
  // An empty "from" means that Return is pressed on the untouched text.
  if (!from.isEmpty()) {
    // Guards against a row whose text is not shown, where the replacement would change nothing. It
    // replaces every occurrence, so "from" should occur once in the shown caption.
    QVERIFY(editor->text().contains(from));
    editor->setText(editor->text().replace(from, to));
  }
  QTest::keyClick(editor, Qt::Key_Return);
  bq::testing::WaitUntil([&] { return f.Tree()->viewport()->findChild<QLineEdit*>() == nullptr; });
  QCOMPARE(QByteArray::fromStdString(pair->Caption()), edited);
}

QTEST_MAIN(ProjectPageTest)
#include "test_project_page.moc"
