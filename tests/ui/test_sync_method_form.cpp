/*
 * Checks that the method form opens centred over the main window with a fixed size and the
 * expected texts, and that Escape rejects it without touching the chosen method or the Busy flag.
 * Both cases take the form from a WindowFixture's window. One shows it without blocking and waits
 * for it to appear and take focus; the other runs it through exec.
 */
#include <QGroupBox>
#include <QLabel>

#include "support/wait_until.h"
#include "window_fixture.h"

using bq::testing::WindowFixture;

class SyncMethodFormTest : public QObject {
  Q_OBJECT

 private slots:
  void layoutAndPlacement();
  void escapeCancels();
};

void SyncMethodFormTest::layoutAndPlacement() {
  WindowFixture f;
  f.window->move(100, 50);
  bq::SyncMethodForm* form = f.window->MethodForm();
  form->show();
  bq::testing::WaitUntil([&] { return form->isVisible(); });
  QCOMPARE(form->windowTitle(), QString("Select synchronize method"));
  // Equal minimum and maximum sizes mean that the user cannot resize the form.
  QCOMPARE(form->minimumSize(), form->maximumSize());
  QCOMPARE(form->x(), f.window->x() + (f.window->width() - form->width()) / 2);
  QCOMPARE(form->y(), f.window->y() + (f.window->height() - form->height()) / 2);
  bq::testing::WaitUntil(
      [&] { return QApplication::focusWidget() == form->findChild<QWidget*>("FullSync"); });

  QStringList boxes;
  for (QGroupBox* box : form->findChildren<QGroupBox*>())
    boxes << box->title();
  QCOMPARE(boxes,
           (QStringList{"Synchronize one way", "Full synchronize", "Treat either as master"}));
  QCOMPARE(form->findChild<QPushButton*>("OneWayNormal")->text(), QString("Status ->"));
  QCOMPARE(form->findChild<QPushButton*>("FullSync")->text(), QString("Status <=>"));
  QCOMPARE(form->findChild<QPushButton*>("MasterNormal")->text(), QString("Status >>"));
  QCOMPARE(form->findChild<QLabel*>("MasterNormalText")->text(),
           QString("Will make the destination directory \nidentical to the source directory. "
                   "Deletes\nfiles if needed."));
  form->findChild<QPushButton*>("Cancel")->click();
  QVERIFY(!form->isVisible());
}

void SyncMethodFormTest::escapeCancels() {
  WindowFixture f;
  bq::SyncMethodForm* form = f.window->MethodForm();
  // Set beforehand, so that a choice changed by the cancelled form would show.
  f.window->State().SyncMethod = bq::SyncMethodKind::kMasterSync;
  // exec does not return until the form closes, so the key press is queued first and delivered by
  // the form's own event loop.
  QTimer::singleShot(0, form, [form] { QTest::keyClick(form, Qt::Key_Escape); });
  QCOMPARE(form->exec(), static_cast<int>(QDialog::Rejected));
  QCOMPARE(f.window->State().SyncMethod, bq::SyncMethodKind::kMasterSync);
  QVERIFY(!f.window->State().Busy);
}

QTEST_MAIN(SyncMethodFormTest)
#include "test_sync_method_form.moc"
