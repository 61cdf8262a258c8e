#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeView>

#include "support/wait_until.h"
#include "ui/project_tree_model.h"
#include "ui/settings.h"
#include "ui/status_list_model.h"
#include "window_fixture.h"

using bq::testing::WindowFixture;

namespace {

// The visible children of `parent` that are controls rather than decoration (a bevel is
// a frame drawn behind the controls it groups).
QList<QWidget*> Controls(QWidget* parent) {
  QList<QWidget*> controls;
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isHidden() || child->objectName().isEmpty() || child->x() < 0)
      continue;
    if (QString(child->metaObject()->className()) == "QFrame")
      continue;
    controls << child;
  }
  return controls;
}

// Each pair of sibling controls of `parent` that overlap, and each control that runs
// out of its parent, as "A/B" and "A>parent".
QStringList Faults(QWidget* parent) {
  QStringList faults;
  const QList<QWidget*> controls = Controls(parent);
  for (int i = 0; i < controls.size(); ++i) {
    if (controls[i]->width() < 16 || controls[i]->height() < 8)
      faults << controls[i]->objectName() + " too small";
    if (!parent->rect().contains(controls[i]->geometry()))
      faults << controls[i]->objectName() + ">" + parent->objectName();
    for (int j = i + 1; j < controls.size(); ++j) {
      if (controls[i]->geometry().intersects(controls[j]->geometry()))
        faults << controls[i]->objectName() + "/" + controls[j]->objectName();
    }
  }
  return faults;
}

// The faults of every page and of the window's own row of controls, where the tab
// bar stands for the notebook (whose pages lie under the bottom bar's controls only
// by their frames).
QStringList AllFaults(const WindowFixture& f) {
  QStringList faults;
  QTabWidget* pages = f.Pages();
  for (int page = 0; page < pages->count(); ++page) {
    // A page takes the notebook's size when it is shown.
    f.window->SetActivePageQuietly(static_cast<bq::Page>(page));
    QWidget* sheet = pages->widget(page);
    faults << Faults(sheet);
    for (auto* box : sheet->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
      faults << Faults(box);
  }
  faults << Faults(f.window.get());
  QRect tabs = pages->tabBar()->geometry().translated(pages->pos());
  const QRect help = f.Button("HelpButton")->geometry();
  if (tabs.intersects(help))
    faults << "tabs/HelpButton";
  return faults;
}

}  // namespace

class WindowFitTest : public QObject {
  Q_OBJECT

 private slots:
  void captionsFitTheirControls();
  void statusHeaderFitsTheFallbackWidth_data();
  void statusHeaderFitsTheFallbackWidth();
  void cutProjectCaptionShowsWholeInATip_data();
  void cutProjectCaptionShowsWholeInATip();
  void nothingOverlapsAtTheMinimumSize();
};
// A caption wider than its control is cut (or runs into a group box's border).
void WindowFitTest::captionsFitTheirControls() {
  WindowFixture f;
  QStringList cut;
  for (QAbstractButton* button : f.window->findChildren<QAbstractButton*>()) {
    if (button->objectName().isEmpty() || qobject_cast<QTabBar*>(button->parentWidget()))
      continue;
    // A push button's size hint holds the style's least width as well; only its text
    // can be cut.
    const int needed = qobject_cast<QPushButton*>(button) != nullptr
                           ? button->fontMetrics().horizontalAdvance(button->text()) + 6
                           : button->sizeHint().width();
    if (needed > button->width())
      cut << button->objectName();
  }
  for (QLabel* label : f.window->findChildren<QLabel*>()) {
    if (label->objectName().isEmpty() || label->wordWrap() || label->text().isEmpty())
      continue;
    if (label->sizeHint().width() > label->width())
      cut << label->objectName();
  }
  QCOMPARE(cut.join(" "), QString());
}

void WindowFitTest::statusHeaderFitsTheFallbackWidth_data() {
  QTest::addColumn<QString>("caption");
  QTest::newRow("one way and master") << "Status of source file";
  QTest::newRow("full synchronise") << "File status";
}

void WindowFitTest::statusHeaderFitsTheFallbackWidth() {
  QFETCH(QString, caption);
  WindowFixture f;
  f.window->StatusList().SetStatusCaption(caption);
  auto* list = f.Find<QTreeView>("ListView1");
  QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), caption);
  QVERIFY2(list->header()->sectionSizeHint(1) <= bq::kColumnFallbackWidths[1],
           qPrintable(QString::number(list->header()->sectionSizeHint(1))));
}

void WindowFitTest::cutProjectCaptionShowsWholeInATip_data() {
  QTest::addColumn<QString>("caption");
  QTest::addColumn<bool>("whole");  // the caption's own tip, else the tree's
  QTest::newRow("long pair") << "/home/someone/projects/a rather long directory name/src <=> "
                                "/media/backup/projects/a rather long directory name/src"
                             << true;
  QTest::newRow("short pair") << "/a <=> /b" << false;
}

void WindowFitTest::cutProjectCaptionShowsWholeInATip() {
  QFETCH(QString, caption);
  QFETCH(bool, whole);
  WindowFixture f;
  bq::ProjectNode* project = f.window->Projects().AppendProject("Work");
  bq::ProjectNode* pair =
      f.window->Projects().AppendPair(project, caption.toStdString(), "*.*", "");
  f.window->ProjectsModel().Reset();
  auto* tree = f.Find<QTreeView>("TreeView1");
  tree->expandAll();
  const QRect row = tree->visualRect(f.window->ProjectsModel().IndexOf(pair));
  const QPoint at = row.center();
  QHelpEvent tip(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
  QApplication::sendEvent(tree->viewport(), &tip);
  bq::testing::WaitUntil([&] {
    return QToolTip::text() == (whole ? caption : QString("Use right mouse for speed menu"));
  });
  QToolTip::hideText();
}

void WindowFitTest::nothingOverlapsAtTheMinimumSize() {
  WindowFixture f;
  const QStringList atDesignedSize = AllFaults(f);
  QVERIFY(!f.window->minimumSize().isEmpty());
  const QSize designed = f.window->size();
  f.window->resize(f.window->minimumSize());
  bq::testing::WaitUntil([&] { return f.window->size() == f.window->minimumSize(); });
  // The anchor rules still hold there.
  const QSize change = f.window->size() - designed;
  QCOMPARE(f.Button("FinishButton")->geometry(),
           QRect(424 + change.width(), 370 + change.height(), 77, 23));
  QStringList added;
  for (const QString& fault : AllFaults(f)) {
    if (!atDesignedSize.contains(fault))
      added << fault;
  }
  QCOMPARE(added, QStringList());
}

QTEST_MAIN(WindowFitTest)
#include "test_window_fit.moc"
