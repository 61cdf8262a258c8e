// A full synchronise that remembers its last run, on real trees: two runs with edits
// between them, the rows of the second and the trees after its Finish.

#include <QProcess>
#include <QtTest>

#include <filesystem>

#include "keep/keep_rig.h"
#include "memory_rig.h"
#include "planning/size_text.h"
#include "support/private_trash.h"

using bq::StatusWord;
using bq::testing::Edit;
using bq::testing::MemoryRig;
using bq::testing::RememberedCopy;
using bq::testing::RunTool;
using bq::testing::Snapshot;
using bq::testing::Tree;

namespace {

// Both sides after the first run (each side's files copied to the other).
constexpr char kFirstSource[] = "f;d/a;d/e/";
constexpr char kFirstDestination[] = "g;d/b";
constexpr char kSynced[] = "d/;d/a:1;d/b:1;d/e/;f:1;g:1";

}  // namespace

class TestRememberedSync : public QObject {
  Q_OBJECT

 private slots:
  void SecondRun_data();
  void SecondRun();
  void MemoryNotTrusted_data();
  void MemoryNotTrusted();
  void LinksAreRememberedAsFiles();
  void OptionOffListsAsBefore();
  void EmptySideDeletesNothing();
  void FailedDeletionIsRememberedAsBefore_data();
  void FailedDeletionIsRememberedAsBefore();
  void PlanCountsDeletions();
  void KeptDeletionsFreeNothing_data();
  void KeptDeletionsFreeNothing();
  void RemovedRowIsStillDue();
  // The real tools last: under ThreadSanitizer no thread may start after a fork.
  void DeletionsOnBothSidesAreKeptAndUndone();
  void UnattendedCopy_data();
  void UnattendedCopy();
  void PreviewReadsTheMemoryOfItsLogDir();
};

void TestRememberedSync::SecondRun_data() {
  QTest::addColumn<QString>("sourceEdits");
  QTest::addColumn<QString>("destinationEdits");
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QString>("sourceAfter");
  QTest::addColumn<QString>("destinationAfter");
  const QString header = "<< Directory: SRC";

  QTest::newRow("nothing changed") << ""
                                   << "" << QStringList{header} << kSynced << kSynced;
  QTest::newRow("created on the source")
      << "+n"
      << "" << QStringList{"n|Missing ->|1", header} << "d/;d/a:1;d/b:1;d/e/;f:1;g:1;n:1"
      << "d/;d/a:1;d/b:1;d/e/;f:1;g:1;n:1";
  QTest::newRow("created on the destination")
      << ""
      << "+n" << QStringList{header, "n|<- Missing|1"} << "d/;d/a:1;d/b:1;d/e/;f:1;g:1;n:1"
      << "d/;d/a:1;d/b:1;d/e/;f:1;g:1;n:1";
  QTest::newRow("edited on the source")
      << "+f:5:3"
      << "" << QStringList{"f|Need updating ->|4", header} << "d/;d/a:1;d/b:1;d/e/;f:5;g:1"
      << "d/;d/a:1;d/b:1;d/e/;f:5;g:1";
  // Put back to an older version on purpose: the older file is the one that changed.
  QTest::newRow("put back to an older time on the destination")
      << ""
      << "+g:3:-10" << QStringList{"g|<- Need updating|2", header} << "d/;d/a:1;d/b:1;d/e/;f:1;g:3"
      << "d/;d/a:1;d/b:1;d/e/;f:1;g:3";
  QTest::newRow("put back to an older time on the source")
      << "+d/b:4:-3"
      << "" << QStringList{"d/b|Need updating ->|3", header} << "d/;d/a:1;d/b:4;d/e/;f:1;g:1"
      << "d/;d/a:1;d/b:4;d/e/;f:1;g:1";
  QTest::newRow("deleted on the source")
      << "-f"
      << "" << QStringList{header, "f|To delete ->|1"} << "d/;d/a:1;d/b:1;d/e/;g:1"
      << "d/;d/a:1;d/b:1;d/e/;g:1";
  QTest::newRow("deleted on the destination")
      << ""
      << "-d/a" << QStringList{"d/a|<- To delete|1", header} << "d/;d/b:1;d/e/;f:1;g:1"
      << "d/;d/b:1;d/e/;f:1;g:1";
  QTest::newRow("edited on both sides")
      << "+f:2:3"
      << "+f:3:4" << QStringList{"f|Conflict|0", header} << "d/;d/a:1;d/b:1;d/e/;f:2;g:1"
      << "d/;d/a:1;d/b:1;d/e/;f:3;g:1";
  // The same edit made on both sides: alike now, nothing to do, and remembered so.
  QTest::newRow("edited alike on both sides")
      << "+f:2:3"
      << "+f:2:3" << QStringList{header} << "d/;d/a:1;d/b:1;d/e/;f:2;g:1"
      << "d/;d/a:1;d/b:1;d/e/;f:2;g:1";
  QTest::newRow("edited on the source, deleted on the destination")
      << "+f:2:3"
      << "-f" << QStringList{"f|Conflict|0", header} << "d/;d/a:1;d/b:1;d/e/;f:2;g:1"
      << "d/;d/a:1;d/b:1;d/e/;g:1";
  QTest::newRow("deleted on the source, edited on the destination")
      << "-g"
      << "+g:2:3" << QStringList{header, "g|Conflict|0"} << "d/;d/a:1;d/b:1;d/e/;f:1"
      << "d/;d/a:1;d/b:1;d/e/;f:1;g:2";
  QTest::newRow("deleted on both sides") << "-f"
                                         << "-f" << QStringList{header} << "d/;d/a:1;d/b:1;d/e/;g:1"
                                         << "d/;d/a:1;d/b:1;d/e/;g:1";
  QTest::newRow("a directory removed on the source")
      << "-d/"
      << ""
      << QStringList{header, "d/a|To delete ->|1", "d/b|To delete ->|1", "d/e/|To delete ->|0",
                     "d/|To delete ->|0"}
      << "f:1;g:1"
      << "f:1;g:1";
  // What the other side put into the directory since is new and stays; the remembered
  // files go, and the directory with them only where nothing new holds it.
  QTest::newRow("a directory removed on the destination, a file added to it on the source")
      << "+d/n"
      << "-d/"
      << QStringList{"d/a|<- To delete|1", "d/b|<- To delete|1", "d/e/|Missing ->|0",
                     "d/n|Missing ->|1", header}
      << "d/;d/e/;d/n:1;f:1;g:1"
      << "d/;d/e/;d/n:1;f:1;g:1";
  QTest::newRow("a directory removed on the destination, a file in it edited on the source")
      << "+d/a:3:5"
      << "-d/" << QStringList{"d/a|Conflict|0", "d/b|<- To delete|1", "d/e/|Missing ->|0", header}
      << "d/;d/a:3;d/e/;f:1;g:1"
      << "d/;d/e/;f:1;g:1";
}

void TestRememberedSync::SecondRun() {
  QFETCH(QString, sourceEdits);
  QFETCH(QString, destinationEdits);
  QFETCH(QStringList, rows);
  QFETCH(QString, sourceAfter);
  QFETCH(QString, destinationAfter);
  MemoryRig rig(kFirstSource, kFirstDestination);
  rig.StatusAndFinish();
  QCOMPARE(Tree(rig.source), QString(kSynced));
  QCOMPARE(Tree(rig.destination), QString(kSynced));

  Edit(rig.source, sourceEdits.toStdString());
  Edit(rig.destination, destinationEdits.toStdString());
  rig.Status();
  QCOMPARE(rig.RowList(), rows);
  QVERIFY(rig.state.MemoryNotes.empty());
  rig.Finish();
  QCOMPARE(Tree(rig.source), sourceAfter);
  QCOMPARE(Tree(rig.destination), destinationAfter);
  QCOMPARE(rig.engine.RowsFailed(), 0);
  rig.VerifyNoTemporaries();

  // What the Finish left is remembered: the next run has nothing but its conflicts.
  rig.Status();
  QCOMPARE(rig.RowList(), bq::testing::LeftAfterFinish(rows));
}

void TestRememberedSync::MemoryNotTrusted_data() {
  QTest::addColumn<QString>("spoil");
  QTest::addColumn<QString>("note");
  QTest::newRow("no memory") << "remove"
                             << "Nothing deleted, no memory of the last run kept yet";
  QTest::newRow("damaged") << "damage"
                           << "Nothing deleted, the memory of the last run is damaged";
  QTest::newRow("of other roots")
      << "other"
      << "Nothing deleted, the memory of the last run is of other directories";
  QTest::newRow("a root moved, another in its place")
      << "move"
      << "Nothing deleted, the memory of the last run is of other directories";
}

void TestRememberedSync::MemoryNotTrusted() {
  QFETCH(QString, spoil);
  QFETCH(QString, note);
  MemoryRig rig(kFirstSource, kFirstDestination);
  rig.StatusAndFinish();
  const std::string file = rig.MemoryFile();
  QVERIFY(std::filesystem::exists(file));
  if (spoil == "remove") {
    std::filesystem::remove(file);
  } else if (spoil == "damage") {
    std::string bytes = bq::testing::ReadAll(file);
    bytes[bytes.size() / 2] ^= 0x20;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  } else if (spoil == "other") {
    // Another pair's memory, whole, under this pair's name.
    MemoryRig other("x", "x");
    other.StatusAndFinish();
    std::filesystem::copy_file(other.MemoryFile(), file,
                               std::filesystem::copy_options::overwrite_existing);
  } else {
    // The same path, another directory: the old one moved away and its entries moved
    // into a new one in its place.
    const std::string moved = rig.destination + ".moved";
    std::filesystem::rename(rig.destination, moved);
    std::filesystem::create_directory(rig.destination);
    for (const auto& entry : std::filesystem::directory_iterator(moved))
      std::filesystem::rename(entry.path(),
                              rig.destination + "/" + entry.path().filename().string());
  }
  Edit(rig.source, "-f");
  Edit(rig.destination, "-d/a");
  rig.Status();
  // The rules without a memory: what is on one side only is copied to the other.
  QCOMPARE(rig.RowList(), (QStringList{"d/a|Missing ->|1", "<< Directory: SRC", "f|<- Missing|1"}));
  QCOMPARE(rig.state.MemoryNotes.size(), size_t{1});
  QCOMPARE(QString::fromStdString(rig.state.MemoryNotes[0]),
           note + ": " + QString::fromStdString(rig.source + " <=> " + rig.destination));
  bool shown = false;
  for (const std::string& line : rig.window.memo1)
    shown = shown || QString::fromStdString(line).startsWith(note);
  QVERIFY(shown);
  rig.Finish();
  QCOMPARE(Tree(rig.source), QString(kSynced));
  QCOMPARE(Tree(rig.destination), QString(kSynced));
  // The run stored a memory of its own: the next deletion travels.
  Edit(rig.source, "-f");
  rig.Status();
  QCOMPARE(rig.RowList(), (QStringList{"<< Directory: SRC", "f|To delete ->|1"}));
}

// A link is remembered as a file is: deleted on one side, it goes from the other; its
// target is never followed.
void TestRememberedSync::LinksAreRememberedAsFiles() {
  MemoryRig rig(kFirstSource, kFirstDestination);
  bq::testing::MakeLink(rig.source + "/ln", "d", 3);
  rig.StatusAndFinish();
  QVERIFY(std::filesystem::is_symlink(rig.destination + "/ln"));
  std::filesystem::remove(rig.destination + "/ln");
  rig.Status();
  QCOMPARE(rig.RowList(), (QStringList{"ln|<- To delete|1", "<< Directory: SRC"}));
  rig.Finish();
  QVERIFY(!std::filesystem::exists(std::filesystem::symlink_status(rig.source + "/ln")));
  QCOMPARE(Tree(rig.source), QString(kSynced));
  QCOMPARE(Tree(rig.destination), QString(kSynced));
}

void TestRememberedSync::OptionOffListsAsBefore() {
  MemoryRig rig(kFirstSource, kFirstDestination);
  rig.StatusAndFinish();
  Edit(rig.source, "-f;+d/a:3:5");
  Edit(rig.destination, "+d/a:2:6");
  rig.Status(false);
  QCOMPARE(rig.RowList(),
           (QStringList{"d/a|<- Need updating|-1", "<< Directory: SRC", "f|<- Missing|1"}));
  QVERIFY(rig.state.MemoryNotes.empty());
}

void TestRememberedSync::EmptySideDeletesNothing() {
  MemoryRig rig(kFirstSource, kFirstDestination);
  rig.StatusAndFinish();
  // An empty mount point where the drive was (the same directory: a new one would be
  // another pair's).
  Edit(rig.destination, "-d/;-f;-g");
  rig.Status();
  QVERIFY(rig.emptySideGuarded);
  QCOMPARE(rig.RowList(), (QStringList{"d/a|Missing ->|1", "d/b|Missing ->|1", "d/e/|Missing ->|0",
                                       "f|Missing ->|1", "g|Missing ->|1", "<< Directory: SRC"}));
  QCOMPARE(rig.state.MemoryNotes,
           std::vector<std::string>{bq::EmptySideStatus(rig.source, rig.destination)});
  // Not carried out: the memory is kept, and the drive back in place finds it.
  bq::testing::BuildTree(rig.destination, "g;d/b;d/a;f");
  Edit(rig.destination, "-g");
  rig.Status();
  QVERIFY(!rig.emptySideGuarded);
  QCOMPARE(rig.RowList(),
           (QStringList{"d/e/|Missing ->|0", "g|<- To delete|1", "<< Directory: SRC"}));
}

void TestRememberedSync::FailedDeletionIsRememberedAsBefore_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<QString>("destinationAfter");
  QTest::addColumn<QStringList>("rowsAfter");
  QTest::newRow("passed over") << static_cast<int>(bq::BoxAnswer::kIgnore)
                               << "d/;d/a:1;d/b:1;d/e/;f:1"
                               << QStringList{"<< Directory: SRC", "f|To delete ->|1"};
  QTest::newRow("copy aborted, the next row not reached")
      << static_cast<int>(bq::BoxAnswer::kAbort) << "d/;d/a:1;d/b:1;d/e/;f:1;g:1"
      << QStringList{"<< Directory: SRC", "f|To delete ->|1", "g|To delete ->|1"};
}

void TestRememberedSync::FailedDeletionIsRememberedAsBefore() {
  QFETCH(int, answer);
  QFETCH(QString, destinationAfter);
  QFETCH(QStringList, rowsAfter);
  MemoryRig rig(kFirstSource, kFirstDestination);
  rig.StatusAndFinish();
  Edit(rig.source, "-f;-g");
  rig.fs.failDelete.insert(rig.destination + "/f");
  rig.window.answers.push_back(static_cast<bq::BoxAnswer>(answer));
  rig.Status();
  QCOMPARE(rig.RowList(),
           (QStringList{"<< Directory: SRC", "f|To delete ->|1", "g|To delete ->|1"}));
  rig.Finish();
  QCOMPARE(rig.engine.RowsFailed(), 1);
  QCOMPARE(Tree(rig.destination), destinationAfter);
  // A row that failed or was not reached keeps its record: its deletion is still due.
  rig.fs.failDelete.clear();
  rig.Status();
  QCOMPARE(rig.RowList(), rowsAfter);
}

void TestRememberedSync::PlanCountsDeletions() {
  MemoryRig rig(kFirstSource, kFirstDestination);
  rig.StatusAndFinish();
  Edit(rig.source, "-f");
  Edit(rig.destination, "-g;+d/b:2:7");
  rig.Status();
  QCOMPARE(rig.planner.Plan().FilesThatDiffer, 3);
  QVERIFY(rig.planner.Plan().FinishAllowed);
  // Without "Delete files" the deletions are left alone, and the tree keeps them.
  rig.controls.deleteFiles = false;
  rig.planner.UpdateSizeRequired();
  QCOMPARE(rig.planner.Plan().FilesThatDiffer, 1);
  rig.Finish();
  QCOMPARE(Tree(rig.source), QString("d/;d/a:1;d/b:2;d/e/;g:1"));
  QCOMPARE(Tree(rig.destination), QString("d/;d/a:1;d/b:2;d/e/;f:1"));
}

void TestRememberedSync::KeptDeletionsFreeNothing_data() {
  QTest::addColumn<bool>("keep");
  QTest::addColumn<qint64>("sourceNeeded");
  QTest::addColumn<qint64>("destinationNeeded");
  QTest::newRow("deleted for good") << false << qint64{-3000} << qint64{-3500};
  QTest::newRow("kept in the trash") << true << qint64{0} << qint64{500};
}

// Each side's deletion frees its file's bytes on that side's drive, unless the file is
// kept in the trash there.
void TestRememberedSync::KeptDeletionsFreeNothing() {
  QFETCH(bool, keep);
  QFETCH(qint64, sourceNeeded);
  QFETCH(qint64, destinationNeeded);
  MemoryRig rig("s:4000", "d:3000");
  rig.StatusAndFinish();
  Edit(rig.source, "-s;+n:500");
  Edit(rig.destination, "-d");
  rig.state.KeepInTrash = keep;
  rig.Status();
  QCOMPARE(rig.RowList(), (QStringList{"d|<- To delete|3000", "n|Missing ->|500",
                                       "<< Directory: SRC", "s|To delete ->|4000"}));
  rig.planner.UpdateSizeRequired();
  QStringList memo;
  for (const std::string& line : rig.window.memo1)
    memo << QString::fromStdString(line);
  const auto after = [&memo](const QString& line) {
    const qsizetype at = memo.indexOf(line);
    return at >= 0 && at + 1 < memo.size() ? memo[at + 1] : QString();
  };
  QCOMPARE(after("Number of files that differ :"), QString("3"));
  const auto size = [](qint64 bytes) {
    return QString::fromStdString(bq::SizeText(bytes, bq::NumberFormat("", ".", "")));
  };
  QCOMPARE(after("On source drive:"), size(sourceNeeded));
  QCOMPARE(after("On destination drive:"), size(destinationNeeded));
}

// With keeping on, as the tools and the window have it by default, what a remembered run
// deletes on either side goes to the trash, and the undo of that run puts both back.
void TestRememberedSync::DeletionsOnBothSidesAreKeptAndUndone() {
  MemoryRig rig(kFirstSource, kFirstDestination);
  QCOMPARE(RememberedCopy(rig), 0);
  Edit(rig.source, "-f");
  Edit(rig.destination, "-d/a");
  const QStringList sourceBefore = Snapshot(rig.source);
  const QStringList destinationBefore = Snapshot(rig.destination);
  QCOMPARE(RememberedCopy(rig), 0);
  QCOMPARE(Tree(rig.source), QString("d/;d/b:1;d/e/;g:1"));
  QCOMPARE(Tree(rig.destination), QString("d/;d/b:1;d/e/;g:1"));
  const auto kept = bq::testing::TrashContents(rig.dir.path().toStdString() + "/data/Trash");
  QCOMPARE(kept.size(), size_t{2});
  QVERIFY(kept.count(rig.destination + "/f"));
  QVERIFY(kept.count(rig.source + "/d/a"));

  QCOMPARE(RunTool(rig, BQ_UNDO_BINARY, {}), 0);
  QCOMPARE(Snapshot(rig.source), sourceBefore);
  QCOMPARE(Snapshot(rig.destination), destinationBefore);
}

// A row taken out of the list with Remove files is not carried out, and the memory keeps
// what it held of it.
void TestRememberedSync::RemovedRowIsStillDue() {
  MemoryRig rig(kFirstSource, kFirstDestination);
  rig.StatusAndFinish();
  Edit(rig.source, "-f;-g");
  rig.Status();
  QCOMPARE(rig.RowList(),
           (QStringList{"<< Directory: SRC", "f|To delete ->|1", "g|To delete ->|1"}));
  rig.controls.selectedRows = {1};
  rig.planner.RemoveFilesClick();
  QCOMPARE(rig.RowList(), (QStringList{"<< Directory: SRC", "g|To delete ->|1"}));
  QCOMPARE(rig.planner.Plan().FilesThatDiffer, 1);
  rig.Finish();
  QCOMPARE(Tree(rig.destination), QString("d/;d/a:1;d/b:1;d/e/;f:1"));
  rig.Status();
  QCOMPARE(rig.RowList(), (QStringList{"<< Directory: SRC", "f|To delete ->|1"}));
}

void TestRememberedSync::UnattendedCopy_data() {
  QTest::addColumn<QString>("destinationEdits");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("logLine");
  QTest::addColumn<QString>("destinationAfter");
  QTest::newRow("a deletion travels") << "-g" << 0 << "Deleted : SRC/g"
                                      << "d/;d/a:1;d/b:1;d/e/;f:3";
  QTest::newRow("a conflict is named and left alone")
      << "+f:4:9" << 1
      << "Status: Conflict, changed on both sides or changed on one and deleted on the other, "
         "left alone: SRC/f <=> DST/f"
      << "d/;d/a:1;d/b:1;d/e/;f:4;g:1";
  QTest::newRow("an empty side deletes nothing")
      << "-d/;-f;-g" << 1
      << "Status: Nothing deleted, one side holds no entry while the memory of the last run "
         "holds some: SRC <=> DST"
      << "d/;d/a:1;d/b:1;d/e/;f:3;g:1";
}

void TestRememberedSync::UnattendedCopy() {
  QFETCH(QString, destinationEdits);
  QFETCH(int, exitCode);
  QFETCH(QString, logLine);
  QFETCH(QString, destinationAfter);
  MemoryRig rig(kFirstSource, kFirstDestination);
  QCOMPARE(RememberedCopy(rig), 0);
  Edit(rig.destination, destinationEdits.toStdString());
  // The source's f is older than the destination's edit: without the conflict it would
  // travel to the destination.
  Edit(rig.source, "+f:3:8");
  QCOMPARE(RememberedCopy(rig), exitCode);
  QVERIFY2(rig.Log().contains(logLine), qPrintable(rig.Log().join("\n")));
  QCOMPARE(Tree(rig.destination), destinationAfter);
}

// bramblequist-status finds the memory the copy stored where its --log-dir says, and
// only there.
void TestRememberedSync::PreviewReadsTheMemoryOfItsLogDir() {
  MemoryRig rig(kFirstSource, kFirstDestination);
  QCOMPARE(RememberedCopy(rig), 0);
  std::filesystem::remove(rig.source + "/d/a");
  const std::string elsewhere = rig.dir.path().toStdString() + "/elsewhere";
  std::filesystem::create_directories(elsewhere);
  for (const std::string& logDir : {rig.home, elsewhere}) {
    QProcess preview;
    preview.setProcessEnvironment(bq::testing::WithTrashIn(rig.dir.path()));
    preview.start(
        BQ_STATUS_BINARY,
        {"--method", "full", "--remember-last-run", "--log-dir", QString::fromStdString(logDir),
         QString::fromStdString(rig.source), QString::fromStdString(rig.destination)});
    QVERIFY(preview.waitForFinished(-1));
    QCOMPARE(preview.exitCode(), 0);
    const QString rows = QString::fromLocal8Bit(preview.readAllStandardOutput());
    QVERIFY2(rows.contains("To delete") == (logDir == rig.home), qPrintable(rows));
  }
}

QTEST_APPLESS_MAIN(TestRememberedSync)
#include "test_remembered_sync.moc"
