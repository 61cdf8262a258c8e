// A run's journal as its threads write it: every record read back whole and in the
// order of the actions, whatever threads wrote it and wherever a full disk cut it.

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>
#include <vector>

#include "keep/journal.h"
#include "keep/run_keeper.h"
#include "posix/posix_file_system.h"
#include "support/scratch_volume.h"

using namespace bq;
namespace fs = std::filesystem;

class TestJournal : public QObject {
  Q_OBJECT

 private slots:
  void threadsRecordBesideEachOther();
  void recordCutShort_data();
  void recordCutShort();
  void startReadFromTheHead_data();
  void startReadFromTheHead();
  void outcomeWithTheNextRecord();
  void outcomeKeptWhereTheNextRecordFails();
  void damageKnownAsDamage_data();
  void damageKnownAsDamage();
};

namespace {

constexpr int kThreads = 8;
constexpr int kActionsEach = 200;

FileFacts Made(int64_t size) {
  FileFacts facts;
  facts.kind = EntryKind::kFile;
  facts.size = size;
  return facts;
}

std::string Path(int thread, int action) {
  return "/dst/t" + std::to_string(thread) + "/" + std::to_string(action);
}

std::string ReadAllOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Append(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

// Each record of a journal file by its kind and number (a part's name by its kind
// alone), the journal's first (the run's own) left out; a part has none.
QStringList Kinds(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  QStringList kinds;
  std::string line;
  if (file.ends_with(".journal"))
    std::getline(in, line);
  while (std::getline(in, line))
    kinds << QString::fromStdString(line[0] == 'P' ? "P" : line.substr(0, line.find('\t', 2)));
  return kinds;
}

}  // namespace

// Workers released at once each announce and confirm their actions; the undo's reading
// finds every action once, confirmed, each thread's in the order it acted; the expiry
// takes the parts away with the journal.
void TestJournal::threadsRecordBesideEachOther() {
  QTemporaryDir dir;
  const std::string journals = dir.path().toStdString() + "/journal";
  PosixFileSystem disk;
  std::unique_ptr<JournalWriter> writer;
  QVERIFY(JournalWriter::Start(disk, journals, 1000, "a <=> b", &writer).ok());
  const uint64_t first = writer->Intend(JournalAction::kMakeDir, "/dst/t", "/src/t", {}, {});
  writer->Done(first, Made(0));

  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int a = 0; a < kActionsEach; ++a) {
        const uint64_t seq = writer->Intend(JournalAction::kCreate, Path(t, a), "/src", {}, {});
        a % 2 == 0 ? writer->Done(seq, Made(a)) : writer->Failed(seq);
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  writer->End();
  writer.reset();

  const std::vector<std::string> listed = ListJournals(disk, journals);
  QCOMPARE(listed.size(), size_t{1});
  JournalRun run;
  QVERIFY(ReadJournal(disk, listed[0], &run));
  QVERIFY(run.ended);
  QCOMPARE(run.title, std::string("a <=> b"));
  QCOMPARE(run.parts.size(), size_t{kThreads});
  QCOMPARE(run.entries.size(), size_t{kThreads * kActionsEach + 1});
  QCOMPARE(run.entries[0].path, std::string("/dst/t"));
  QVERIFY(run.entries[0].done);
  std::vector<int> next(kThreads, 0);
  for (size_t i = 0; i < run.entries.size(); ++i) {
    const JournalEntry& entry = run.entries[i];
    QCOMPARE(entry.seq, uint64_t{i + 1});
    if (i == 0)
      continue;
    const size_t slash = entry.path.rfind('/');
    const int t = std::stoi(entry.path.substr(6, slash - 6));
    const int a = std::stoi(entry.path.substr(slash + 1));
    QCOMPARE(a, next[t]++);
    QCOMPARE(entry.done, a % 2 == 0);
    QCOMPARE(entry.failed, a % 2 == 1);
    if (entry.done)
      QCOMPARE(entry.made.size, int64_t{a});
  }
  QCOMPARE(next, std::vector<int>(kThreads, kActionsEach));

  QCOMPARE(ExpireKept(disk, journals, 1000 + 31 * 86400, 30), int64_t{0});
  QVERIFY(fs::is_empty(journals));
}

void TestJournal::recordCutShort_data() {
  QTest::addColumn<QString>("where");
  QTest::addColumn<QStringList>("read");
  const QStringList all{"/dst/a done", "/dst/b done", "/dst/c"};
  QTest::newRow("nowhere") << "" << all;
  QTest::newRow("journal cut in a record") << "journal" << all;
  QTest::newRow("part cut in a record") << "part" << all;
  QTest::newRow("part cut in its first record") << "empty part" << QStringList{"/dst/a done"};
  QTest::newRow("part gone") << "no part" << QStringList{"/dst/a done"};
}

// A disk that fills cuts a record short at the end of the file it was written to; the
// records before it, in the journal and in the other parts, still tell the run.
void TestJournal::recordCutShort() {
  QFETCH(QString, where);
  QFETCH(QStringList, read);
  QTemporaryDir dir;
  const std::string journals = dir.path().toStdString() + "/journal";
  PosixFileSystem disk;
  std::unique_ptr<JournalWriter> writer;
  QVERIFY(JournalWriter::Start(disk, journals, 1000, "a <=> b", &writer).ok());
  writer->Done(writer->Intend(JournalAction::kCreate, "/dst/a", "/src/a", {}, {}), Made(1));
  const std::string path = writer->Path();
  const std::string part = path + ".1";
  std::thread worker([&] {
    if (where == "empty part")
      return;
    writer->Done(writer->Intend(JournalAction::kCreate, "/dst/b", "/src/b", {}, {}), Made(2));
    writer->Intend(JournalAction::kCreate, "/dst/c", "/src/c", {}, {});
  });
  worker.join();
  writer.reset();
  if (where == "empty part") {
    // Named in the journal, and the disk full at its first record.
    Append(path, "P\t" + part.substr(part.rfind('/') + 1) + "\n");
    Append(part, "I\t2\tc\t%2Fdst%2Fhalf");
  } else if (where == "journal") {
    Append(path, "D\t3\t1\t5\t0");
  } else if (where == "part") {
    Append(part, "D\t3\t1\t5\t0");
  } else if (where == "no part") {
    fs::remove(part);
  }

  JournalRun run;
  QVERIFY(ReadJournal(disk, path, &run));
  QStringList told;
  for (const JournalEntry& entry : run.entries)
    told << QString::fromStdString(entry.path) + (entry.done ? " done" : "");
  QCOMPARE(told, read);
}

void TestJournal::startReadFromTheHead_data() {
  QTest::addColumn<int>("titleBytes");
  QTest::addColumn<int>("records");
  QTest::addColumn<bool>("journal");
  QTest::newRow("a pair's title") << 40 << 1 << true;
  QTest::newRow("records past the head read") << 40 << 4000 << true;
  QTest::newRow("a title longer than the head read") << 100 * 1024 << 1 << true;
  QTest::newRow("no journal") << 40 << 1 << false;
}

// The expiry learns when a run began from its journal's first record, without the
// rest; a title too long for the head read still gives the time.
void TestJournal::startReadFromTheHead() {
  QFETCH(int, titleBytes);
  QFETCH(int, records);
  QFETCH(bool, journal);
  QTemporaryDir dir;
  PosixFileSystem disk;
  const std::string journals = dir.path().toStdString() + "/journal";
  std::unique_ptr<JournalWriter> writer;
  QVERIFY(
      JournalWriter::Start(disk, journals, 1234567, std::string(titleBytes, 'a'), &writer).ok());
  for (int k = 0; k < records; ++k)
    writer->Intend(JournalAction::kCreate, Path(0, k), "/src/f", {}, {});
  const std::string file = writer->Path();
  writer.reset();
  if (!journal)
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a journal\tat all\n";
  int64_t started = -1;
  QCOMPARE(ReadJournalStart(disk, file, &started), journal);
  if (journal)
    QCOMPARE(started, int64_t{1234567});
}

// An action's outcome reaches the file with the thread's next record, in the same
// write: in the journal itself and in a worker's part, and at the end whatever is still
// waiting; a writer that goes without End still writes it.
void TestJournal::outcomeWithTheNextRecord() {
  QTemporaryDir dir;
  const std::string journals = dir.path().toStdString() + "/journal";
  PosixFileSystem disk;
  std::unique_ptr<JournalWriter> writer;
  QVERIFY(JournalWriter::Start(disk, journals, 1000, "a <=> b", &writer).ok());
  const std::string path = writer->Path();
  writer->Done(writer->Intend(JournalAction::kCreate, "/dst/a", "/src/a", {}, {}), Made(1));
  QCOMPARE(Kinds(path), QStringList{"I\t1"});
  const uint64_t second = writer->Intend(JournalAction::kCreate, "/dst/b", "/src/b", {}, {});
  QCOMPARE(Kinds(path), (QStringList{"I\t1", "D\t1", "I\t2"}));
  std::thread([&] {
    writer->Done(writer->Intend(JournalAction::kCreate, "/dst/c", "/src/c", {}, {}), Made(3));
  }).join();
  QCOMPARE(Kinds(path + ".1"), QStringList{"I\t3"});
  writer->Done(second, Made(2));
  writer->End();
  QCOMPARE(Kinds(path + ".1"), (QStringList{"I\t3", "D\t3"}));
  QCOMPARE(Kinds(path), (QStringList{"I\t1", "D\t1", "I\t2", "P", "D\t2", "E"}));

  writer->Done(writer->Intend(JournalAction::kCreate, "/dst/d", "/src/d", {}, {}), Made(4));
  writer.reset();
  JournalRun run;
  QVERIFY(ReadJournal(disk, path, &run));
  QCOMPARE(run.entries.size(), size_t{4});
  for (const JournalEntry& entry : run.entries)
    QVERIFY2(entry.done, entry.path.c_str());
}

// Where the disk has room for the waiting outcome and not for the record after it, the
// outcome is still written: the action it confirms happened.
void TestJournal::outcomeKeptWhereTheNextRecordFails() {
  bq::testing::ScratchVolume volume("64k");
  if (!volume.mounted)
    QSKIP("no tmpfs can be mounted here");
  const std::string journals = volume.path + "/journal";
  PosixFileSystem disk;
  std::unique_ptr<JournalWriter> writer;
  QVERIFY(JournalWriter::Start(disk, journals, 1000, "a <=> b", &writer).ok());
  const std::string path = writer->Path();
  writer->Done(writer->Intend(JournalAction::kCreate, "/dst/a", "/src/a", {}, {}), Made(1));
  // The journal's one block has room for the outcome, not for a record of a page.
  volume.Fill();
  QVERIFY(writer->Failure().ok());
  // The record that did not fit is no number: its action must not happen.
  QCOMPARE(
      writer->Intend(JournalAction::kCreate, "/dst/" + std::string(4096, 'b'), "/src/b", {}, {}),
      uint64_t{0});
  QCOMPARE(writer->Failure().error(), FsStatus::kNoJournal);
  QCOMPARE(writer->Failure().Reason(),
           "The run's journal cannot be written (" + path + ": " + std::strerror(ENOSPC) + ")");
  QCOMPARE(Kinds(path), (QStringList{"I\t1", "D\t1"}));
  writer.reset();
  JournalRun run;
  QVERIFY(ReadJournal(disk, path, &run));
  QCOMPARE(run.entries.size(), size_t{1});
  QVERIFY(run.entries[0].done);
}

void TestJournal::damageKnownAsDamage_data() {
  QTest::addColumn<QString>("where");
  QTest::addColumn<bool>("damaged");
  QTest::addColumn<QStringList>("read");
  const QStringList all{"/dst/a done", "/dst/b done", "/dst/c done"};
  QTest::newRow("nowhere") << "" << false << all;
  QTest::newRow("a record of the journal")
      << "journal" << true << QStringList{"/dst/a done", "/dst/b done"};
  QTest::newRow("a record of a part")
      << "part" << true << QStringList{"/dst/a done", "/dst/b", "/dst/c done"};
  QTest::newRow("the end record") << "end" << true << all;
}

// One byte changed in a record makes it no record: the reader stops reading that file
// there and says the journal is damaged, keeping what it read before.
void TestJournal::damageKnownAsDamage() {
  QFETCH(QString, where);
  QFETCH(bool, damaged);
  QFETCH(QStringList, read);
  QTemporaryDir dir;
  const std::string journals = dir.path().toStdString() + "/journal";
  PosixFileSystem disk;
  std::unique_ptr<JournalWriter> writer;
  QVERIFY(JournalWriter::Start(disk, journals, 1000, "a <=> b", &writer).ok());
  writer->Done(writer->Intend(JournalAction::kCreate, "/dst/a", "/src/a", {}, {}), Made(1));
  std::thread([&] {
    const uint64_t b = writer->Intend(JournalAction::kCreate, "/dst/b", "/src/b", {}, {});
    writer->Done(b, Made(2));
  }).join();
  writer->Done(writer->Intend(JournalAction::kCreate, "/dst/c", "/src/c", {}, {}), Made(3));
  writer->End();
  const std::string path = writer->Path();
  writer.reset();
  auto change = [](const std::string& file, const std::string& from, const std::string& to) {
    std::string text = ReadAllOf(file);
    const size_t at = text.find(from);
    QVERIFY(at != std::string::npos);
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  };
  if (where == "journal")
    change(path, "/dst/c", "/dst/d");
  else if (where == "part")
    change(path + ".1", "D\t2\t0\t2", "D\t2\t0\t3");
  else if (where == "end")
    change(path, "\nE\n", "\nF\n");

  JournalRun run;
  QVERIFY(ReadJournal(disk, path, &run));
  QCOMPARE(run.damaged, damaged);
  QStringList told;
  for (const JournalEntry& entry : run.entries)
    told << QString::fromStdString(entry.path) + (entry.done ? " done" : "");
  QCOMPARE(told, read);
}

QTEST_APPLESS_MAIN(TestJournal)
#include "test_journal.moc"
