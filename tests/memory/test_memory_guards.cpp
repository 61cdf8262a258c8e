// What a remembered full synchronise holds back and keeps on real trees: a side from which
// most of the remembered files vanished deletes nothing on the other side, in the window's
// run and in the unattended tool; a run with narrower masks keeps the records of the
// files it left out; edits within one two-second step are told from a copy.

#include <QtTest>

#include "memory_rig.h"

using bq::testing::Edit;
using bq::testing::MemoryRig;
using bq::testing::RememberedCopy;
using bq::testing::Tree;

namespace {

// `count` files f00, f01, ... of one byte each, as BuildTree lays them out.
std::string Files(int count) {
  std::string layout;
  for (int i = 0; i < count; ++i)
    layout += (i < 10 ? ";f0" : ";f") + std::to_string(i);
  return layout.substr(1);
}

// The edits that remove the first `count` of Files.
std::string Removals(int count) {
  std::string edits;
  for (int i = 0; i < count; ++i)
    edits += (i < 10 ? ";-f0" : ";-f") + std::to_string(i);
  return edits;
}

int RowsSaying(const QStringList& rows, const QString& word) {
  int found = 0;
  for (const QString& row : rows)
    found += row.contains("|" + word + "|") ? 1 : 0;
  return found;
}

}  // namespace

class TestMemoryGuards : public QObject {
  Q_OBJECT

 private slots:
  void MostFilesGoneDeletesNothing_data();
  void MostFilesGoneDeletesNothing();
  void EditsInOneTwoSecondStep_data();
  void EditsInOneTwoSecondStep();
  void NarrowerMasksForgetNothing_data();
  void OneSideTwinsAreMarked_data();
  void OneSideTwinsAreMarked();
  void NarrowerMasksForgetNothing();
  void ListedButNotFinished_data();
  void ListedButNotFinished();
  void ChangedPairingOfNames_data();
  void ChangedPairingOfNames();
  // The real tool last: under ThreadSanitizer no thread may start after a fork.
  void UnattendedRunExitsOne();
};

void TestMemoryGuards::MostFilesGoneDeletesNothing_data() {
  QTest::addColumn<int>("remembered");
  QTest::addColumn<int>("removed");
  QTest::addColumn<bool>("onSource");
  QTest::addColumn<QString>("added");
  QTest::addColumn<bool>("guarded");
  QTest::newRow("emptied but for one new file") << 20 << 20 << false << "+new" << true;
  QTest::newRow("more than half gone") << 20 << 11 << false << "" << true;
  QTest::newRow("more than half gone from the source") << 20 << 11 << true << "" << true;
  QTest::newRow("half gone: deletions travel") << 20 << 10 << false << "" << false;
  QTest::newRow("most gone, but fewer than ten") << 12 << 9 << false << "" << false;
}

void TestMemoryGuards::MostFilesGoneDeletesNothing() {
  QFETCH(int, remembered);
  QFETCH(int, removed);
  QFETCH(bool, onSource);
  QFETCH(QString, added);
  QFETCH(bool, guarded);
  MemoryRig rig(Files(remembered), "");
  rig.StatusAndFinish();
  const std::string& emptied = onSource ? rig.source : rig.destination;
  const std::string& other = onSource ? rig.destination : rig.source;
  Edit(emptied, Removals(removed) + ";" + added.toStdString());
  rig.Status();
  const QStringList rows = rig.RowList();
  const QString deletion = onSource ? "To delete ->" : "<- To delete";
  const QString copy = onSource ? "<- Missing" : "Missing ->";
  if (!guarded) {
    QCOMPARE(RowsSaying(rows, deletion), removed);
    QVERIFY(rig.state.MemoryNotes.empty());
    return;
  }
  // The rules without a memory: what went from one side is copied back from the other.
  QCOMPARE(RowsSaying(rows, deletion), 0);
  QCOMPARE(RowsSaying(rows, copy), removed);
  QCOMPARE(rig.state.MemoryNotes,
           std::vector<std::string>{bq::GoneSideStatus(rig.source, rig.destination, onSource)});
  bool shown = false;
  for (const std::string& line : rig.window.memo1)
    shown = shown || line == rig.state.MemoryNotes[0];
  QVERIFY(shown);
  rig.Finish();
  QCOMPARE(Tree(other), Tree(emptied));
  QVERIFY(Tree(other).startsWith(QString::fromStdString(Files(remembered)).replace(";", ":1;")));
}

void TestMemoryGuards::EditsInOneTwoSecondStep_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("sourceSize");
  QTest::addColumn<qint64>("sourceAt");  // nanoseconds after the base time
  QTest::addColumn<int>("destinationSize");
  QTest::addColumn<qint64>("destinationAt");
  QTest::addColumn<QStringList>("rows");
  const QString header = "<< Directory: SRC";
  const qint64 second = 1000000000;
  // f is remembered at 1 byte in the base time's step; n is new on both sides. A size of
  // -1 leaves that side as it was.
  QTest::newRow("both edited, the same second")
      << "f" << 2 << 6 * second << 3 << 6 * second << QStringList{"f|Conflict|0", header};
  QTest::newRow("both edited, a second apart")
      << "f" << 2 << 6 * second << 3 << 7 * second << QStringList{"f|Conflict|0", header};
  QTest::newRow("both edited to one size, the same second")
      << "f" << 2 << 6 * second + 100 << 2 << 6 * second + 200
      << QStringList{"f|Conflict|0", header};
  QTest::newRow("edited on the source in the copy's second")
      << "f" << 5 << second << -1 << qint64{0} << QStringList{"f|Need updating ->|4", header};
  QTest::newRow("edited on the source to its size, in the copy's second")
      << "f" << 1 << qint64{500} << -1 << qint64{0} << QStringList{"f|Need updating ->|0", header};
  QTest::newRow("edited on the destination in the copy's second")
      << "f" << -1 << qint64{0} << 4 << second << QStringList{"f|<- Need updating|3", header};
  QTest::newRow("created on both sides, the same second")
      << "n" << 2 << 6 * second << 3 << 6 * second << QStringList{"n|Conflict|0", header};
  QTest::newRow("created alike on both sides")
      << "n" << 2 << 6 * second << 2 << 6 * second << QStringList{header};
}

void TestMemoryGuards::EditsInOneTwoSecondStep() {
  QFETCH(QString, file);
  QFETCH(int, sourceSize);
  QFETCH(qint64, sourceAt);
  QFETCH(int, destinationSize);
  QFETCH(qint64, destinationAt);
  QFETCH(QStringList, rows);
  MemoryRig rig("f;g", "");
  rig.StatusAndFinish();
  // The copies' exact times are recorded by the run that next lists them alike.
  rig.StatusAndFinish();
  const std::string name = "/" + file.toStdString();
  const auto put = [](const std::string& path, int size, qint64 at) {
    bq::testing::Put(path, std::string(size_t(size), 'x'), 0);
    const struct timespec time = {bq::testing::kBaseTime + at / 1000000000, at % 1000000000};
    const struct timespec times[2] = {time, time};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  };
  if (sourceSize >= 0)
    put(rig.source + name, sourceSize, sourceAt);
  if (destinationSize >= 0)
    put(rig.destination + name, destinationSize, destinationAt);
  rig.Status();
  QCOMPARE(rig.RowList(), rows);
  // A conflict is still one at the next run: neither side was recorded as the other.
  rig.Finish();
  rig.Status();
  QCOMPARE(rig.RowList(), bq::testing::LeftAfterFinish(rows));
}

void TestMemoryGuards::OneSideTwinsAreMarked_data() {
  QTest::addColumn<bool>("onSource");
  QTest::addColumn<QString>("dir");
  QTest::newRow("new on the source") << true << "";
  QTest::newRow("new on the source, in a new directory") << true << "new/";
  QTest::newRow("new on the destination") << false << "";
  QTest::newRow("new on the destination, in a directory of both") << false << "d/";
}

// Names new on one side since the last run that differ only in case: a drive that folds
// case holds one of them, so each row is marked and shows its stored path, as without
// the memory.
void TestMemoryGuards::OneSideTwinsAreMarked() {
  QFETCH(bool, onSource);
  QFETCH(QString, dir);
  MemoryRig rig("keep;d/keep", "keep;d/keep");
  rig.StatusAndFinish();
  const std::string at = dir.toStdString();
  Edit(onSource ? rig.source : rig.destination, "+" + at + "Twin:1:3;+" + at + "twin:2:3");
  rig.Status();
  QStringList shown;
  for (const bq::StatusRow& row : rig.state.StatusList) {
    if (!row.IsHeader())
      shown << QString::fromStdString(row.ShownCaption()) + (row.CaseTwin ? "|twin" : "");
  }
  shown.sort();
  QCOMPARE(shown, (QStringList{dir + "Twin|twin", dir + "twin|twin"}));
}

void TestMemoryGuards::NarrowerMasksForgetNothing_data() {
  QTest::addColumn<QString>("include");
  QTest::addColumn<QString>("exclude");
  QTest::newRow("an include mask") << "*.txt"
                                   << "";
  QTest::newRow("an exclude mask") << "*.*"
                                   << "*.doc";
}

// One run with narrower masks, then the usual ones again: what the narrow run left out is
// still remembered, so that a deletion of it since travels instead of coming back. Left
// out, most of the remembered files are not taken for vanished either.
void TestMemoryGuards::NarrowerMasksForgetNothing() {
  QFETCH(QString, include);
  QFETCH(QString, exclude);
  std::string layout = "a.txt;b.doc";
  for (int i = 0; i < 20; ++i)
    layout += ";d/c" + std::to_string(i) + ".doc";
  MemoryRig rig(layout, "");
  rig.StatusAndFinish();

  Edit(rig.source, "+a.txt:4:3");
  rig.window.filterMask = include.toStdString();
  rig.window.exclude = exclude.toStdString();
  rig.Status();
  QCOMPARE(rig.RowList(), (QStringList{"a.txt|Need updating ->|3", "<< Directory: SRC"}));
  QVERIFY(rig.state.MemoryNotes.empty());
  rig.Finish();

  rig.window.filterMask = "*.*";
  rig.window.exclude.clear();
  Edit(rig.destination, "-b.doc");
  Edit(rig.source, "-d/c7.doc");
  rig.Status();
  QCOMPARE(rig.RowList(),
           (QStringList{"b.doc|<- To delete|1", "<< Directory: SRC", "d/c7.doc|To delete ->|1"}));
}

void TestMemoryGuards::ListedButNotFinished_data() {
  QTest::addColumn<QString>("sourceEdits");
  QTest::addColumn<QString>("destinationEdits");
  QTest::addColumn<QString>("row");
  QTest::newRow("nothing changed since") << ""
                                         << ""
                                         << "f|<- Need updating|1";
  QTest::newRow("the source edited since, to an older time") << "+f:4:1"
                                                             << ""
                                                             << "f|Need updating ->|2";
  QTest::newRow("both edited since") << "+f:4:1"
                                     << "+f:5:7"
                                     << "f|Conflict|0";
  // Not on both sides at the run before: new on both since, neither taken for the other.
  QTest::newRow("created on both sides") << "+n:4:1"
                                         << "+n:5:7"
                                         << "n|Conflict|0";
}

// A first run that lists its rows and is left without Finish: what it saw of a file on
// both sides is remembered, so that the next run tells which side changed since, and a
// file found on both sides only now is known to be new there.
void TestMemoryGuards::ListedButNotFinished() {
  QFETCH(QString, sourceEdits);
  QFETCH(QString, destinationEdits);
  QFETCH(QString, row);
  MemoryRig rig("f", "f:2:3");
  rig.Status();
  QCOMPARE(rig.RowList(), (QStringList{"f|<- Need updating|1", "<< Directory: SRC"}));
  Edit(rig.source, sourceEdits.toStdString());
  Edit(rig.destination, destinationEdits.toStdString());
  rig.Status();
  QVERIFY(rig.state.MemoryNotes.empty());
  QVERIFY2(rig.RowList().contains(row), qPrintable(rig.RowList().join(" # ")));
}

void TestMemoryGuards::ChangedPairingOfNames_data() {
  QTest::addColumn<QString>("sourceEdits");
  QTest::addColumn<QString>("destinationEdits");
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QString>("sourceAfter");
  QTest::addColumn<QString>("destinationAfter");
  const QString header = "<< Directory: SRC";
  // Report.txt <=> report.txt is remembered alike, beside another file.
  QTest::newRow("another spelling beside the remembered one on the destination")
      << ""
      << "+Report.txt:4:3" << QStringList{"report.txt|Conflict|0", header, "report.txt|Conflict|0"}
      << "Report.txt:1;other:1"
      << "Report.txt:4;other:1;report.txt:1";
  QTest::newRow("another spelling beside the remembered one on the source")
      << "+report.txt:4:3"
      << "" << QStringList{"report.txt|Conflict|0", "report.txt|Conflict|0", header}
      << "Report.txt:1;other:1;report.txt:4"
      << "other:1;report.txt:1";
  QTest::newRow("the source's spelling changed, and the file edited")
      << "-Report.txt;+REPORT.txt:4:3"
      << "" << QStringList{"report.txt|Conflict|0", header} << "REPORT.txt:4;other:1"
      << "other:1;report.txt:1";
  // Nothing of the name is left on the source: the deletion travels, the new file too.
  QTest::newRow("the remembered one deleted, another spelling new beside it")
      << "-Report.txt"
      << "+Report.txt:4:3"
      << QStringList{header, "report.txt|<- Missing|4", "report.txt|To delete ->|1"}
      << "Report.txt:4;other:1"
      << "Report.txt:4;other:1";
}

// Two spellings of one name, where the memory paired one of them with the other side's:
// neither is taken for the other, and neither is deleted on the memory's account.
void TestMemoryGuards::ChangedPairingOfNames() {
  QFETCH(QString, sourceEdits);
  QFETCH(QString, destinationEdits);
  QFETCH(QStringList, rows);
  QFETCH(QString, sourceAfter);
  QFETCH(QString, destinationAfter);
  // The other file keeps a side that loses Report.txt from looking emptied.
  MemoryRig rig("Report.txt;other", "report.txt;other");
  rig.StatusAndFinish();
  QCOMPARE(rig.RowList(), QStringList{"<< Directory: SRC"});
  Edit(rig.source, sourceEdits.toStdString());
  Edit(rig.destination, destinationEdits.toStdString());
  rig.Status();
  QCOMPARE(rig.RowList(), rows);
  rig.Finish();
  QCOMPARE(Tree(rig.source), sourceAfter);
  QCOMPARE(Tree(rig.destination), destinationAfter);
}

void TestMemoryGuards::UnattendedRunExitsOne() {
  MemoryRig rig(Files(20), "");
  QCOMPARE(RememberedCopy(rig), 0);
  Edit(rig.destination, Removals(20) + ";+new");
  QCOMPARE(RememberedCopy(rig), 1);
  QVERIFY2(rig.Log().contains("Status: Nothing deleted, more than half of the files the memory "
                              "of the last run holds are gone from the destination: SRC <=> DST"),
           qPrintable(rig.Log().join("\n")));
  QCOMPARE(Tree(rig.source), QString::fromStdString(Files(20)).replace(";", ":1;") + ":1;new:1");
}

QTEST_APPLESS_MAIN(TestMemoryGuards)
#include "test_memory_guards.moc"
