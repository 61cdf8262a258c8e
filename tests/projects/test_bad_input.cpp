// Damaged projects files: random bytes, absurd counts, counts that are not numbers and
// files cut anywhere. Each loads what the reading rules say, shows the message the
// program gives for it, and never crashes or hangs.
#include <QTest>

#include <random>

#include "fixture.h"
#include "projects/projects_format.h"
#include "projects/projects_messages.h"

using namespace bq::testing;

namespace {

// These are QByteArray copies of the message constants, because QCOMPARE needs one type on both
// sides and RecordingSink::Messages() returns QByteArrays.
const QByteArray kUpdate = bq::kUpdateProjectsFileMessage;
const QByteArray kReadError = bq::kReadProjectsErrorMessage;
const QByteArray kConvertError = bq::kConvertProjectsErrorMessage;

// "0 " n times: n empty-named projects.
TreeLines EmptyProjects(int n) {
  return TreeLines(n, "0 ");
}

// P1 with three pairs, then P2 with one: entry count 6.
const std::vector<std::string> kWholeFile = {
    kHeader, "6",         "P1", "3", "/a <=> /b", "*", "x",         "/c <=> /d", "*.c",
    "",      "/e <=> /f", "*",  "-", "P2",        "1", "/g <=> /h", "*",         ""};

// Each line taken brings its own CR LF, so FirstLines(7) ends right after "x" and its line end,
// and text appended to it starts the eighth line. An n beyond the list gives the whole file.
std::string FirstLines(size_t n) {
  std::string text;
  for (size_t i = 0; i < n && i < kWholeFile.size(); ++i)
    text += kWholeFile[i] + "\r\n";
  return text;
}

}  // namespace

// QtTest finds the private slots through the meta-object and runs a slot once per row that its
// _data twin adds. A QFETCH must match an addColumn entry in name and type. Because Q_OBJECT
// stands in a .cpp file, the .moc include at the end has to stay, or the class does not link.
class BadInputTest : public QObject {
  Q_OBJECT

 private slots:
  void randomBytes_data() {
    QTest::addColumn<uint>("seed");
    QTest::addColumn<bool>("withHeader");
    QTest::addColumn<int>("size");
    for (uint seed = 1; seed <= 12; ++seed) {
      for (bool withHeader : {false, true}) {
        // Sizes run from 397 bytes for seed 1 to 4764 for seed 12. The row name carries all three
        // inputs, and std::mt19937 yields the same sequence on each platform, so a failing row can
        // be repeated.
        const int size = int(seed * 397 % 5000);
        QTest::addRow("seed %u, %s, %d bytes", seed, withHeader ? "header" : "no header", size)
            << seed << withHeader << size;
      }
    }
  }
  // Accepts two outcomes: a failed conversion that ends the program, or a tree of standard shape
  // with at most one read error. What to expect is worked out from the bytes, since noise has no
  // table of results.
  void randomBytes() {
    QFETCH(uint, seed);
    QFETCH(bool, withHeader);
    QFETCH(int, size);
    std::mt19937 random(seed);
    // Few distinct bytes, so that CR, LF, 0x1A, digits and "(" come up often.
    const std::string alphabet =
        "\r\n\r\n\x1a"
        "0123456789-+ (<=>)Filter";
    std::string bytes = withHeader ? std::string(kHeader) + "\r\n" : std::string();
    // Even seeds draw from all 256 byte values, odd seeds from the alphabet. CR stands there twice
    // among 29 characters, so about one byte in 15 ends a line.
    for (int i = 0; i < size; ++i) {
      bytes += (seed % 2 == 0) ? static_cast<char>(random() & 0xff)
                               : alphabet[random() % alphabet.size()];
    }
    FileFixture f;
    f.WriteProjects(bytes);
    // A load that never ends is caught by QtTest's watchdog, not by a clock of ours.
    f.file.LoadProjects();
    // This can be checked before the outcome is known, because the empty tree of a failed
    // conversion has the standard shape too.
    QVERIFY(f.tree.HasStandardShape());

    const QList<QByteArray> messages = f.sink.Messages();
    if (!f.sink.endRequests.empty()) {
      // Only a failed conversion ends the program; the file is then as it was.
      QCOMPARE(messages, (QList<QByteArray>{kUpdate, kConvertError}));
      QCOMPARE(f.sink.EndRequests(), QList<int>{bq::kExitFatal});
      QCOMPARE(f.ProjectsBytes(), bytes);
      QCOMPARE(f.tree.NodeCount(), 0);
      return;
    }
    // kUpdate comes first when a conversion was tried. The comparison below derives the same from
    // the bytes: the layout is current when the first line, ended by CR, 0x1A or the end of the
    // file, equals the header.
    const bool converted = !messages.isEmpty() && messages.first() == kUpdate;
    QCOMPARE(
        converted,
        bytes.compare(0, std::string(kHeader).size() + 1, std::string(kHeader) + "\r") != 0 &&
            bytes.compare(0, std::string(kHeader).size() + 1, std::string(kHeader) + "\x1a") != 0 &&
            bytes != kHeader);
    for (const QByteArray& m : messages.mid(converted ? 1 : 0))
      QCOMPARE(m, kReadError);
    // The read error may appear once, after kUpdate if the file was converted.
    QVERIFY(messages.size() <= (converted ? 2 : 1));
    QCOMPARE(DirEntries(f.dir), QStringList{"projects.txt"});

    // Whatever was loaded survives a save and a reload unchanged.
    const TreeLines loaded = Dump(f.tree);
    // Without this, messages of the first load would fail the last check. A loaded caption holds
    // neither CR nor 0x1A, as these end the line or the file, so the save has nothing to replace.
    f.sink.Clear();
    f.file.SaveProjects();
    f.file.LoadProjects();
    QCOMPARE(Dump(f.tree), loaded);
    QVERIFY(f.sink.messages.empty());
  }

  void hugeCounts_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TreeLines>("tree");
    QTest::addColumn<QList<QByteArray>>("messages");
    // This is two entries, the project and its pair; mask nodes are not counted. In the first row
    // 999999997 entries are therefore missing, which is too many to make up, yet what was read
    // stays in the tree.
    const TreeLines work = {"0 Work", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()"};
    QTest::newRow("entry count 999999999 after one project")
        << B(Crlf({kHeader, "999999999", "Work", "1", "/a <=> /b", "*", ""})) << work
        << QList<QByteArray>{kReadError};
    QTest::newRow("entry count 999999999, nothing else")
        << B(Crlf({kHeader, "999999999"})) << TreeLines{} << QList<QByteArray>{kReadError};
    QTest::newRow("entry count int32 max") << B(Crlf({kHeader, "2147483647", "Work", "0"}))
                                           << TreeLines{"0 Work"} << QList<QByteArray>{kReadError};
    // One past int32 max is refused as a number before a project is read, while the row above, one
    // lower, still keeps Work.
    QTest::newRow("entry count past int32 is not a number")
        << B(Crlf({kHeader, "2147483648", "Work", "0"})) << TreeLines{}
        << QList<QByteArray>{kReadError};
    QTest::newRow("pair count 999999999 keeps the pairs the file holds")
        << B(Crlf({kHeader, "2", "Work", "999999999", "/a <=> /b", "*", ""})) << work
        << QList<QByteArray>{kReadError};
    QTest::newRow("pair count 999999999 with no pairs")
        << B(Crlf({kHeader, "1", "Work", "999999999"})) << TreeLines{"0 Work"}
        << QList<QByteArray>{kReadError};
    // A negative count is a valid number that means no entries, hence no message.
    QTest::newRow("entry count int32 min")
        << B(Crlf({kHeader, "-2147483648", "Work", "0"})) << TreeLines{} << QList<QByteArray>{};
    // In the old layout the same damage is fatal: the conversion fails and not even Work reaches
    // the tree.
    QTest::newRow("old layout, entry count 999999999")
        << B(Crlf({"old", "999999999", "Work", "0"})) << TreeLines{}
        << QList<QByteArray>{kUpdate, kConvertError};
    QTest::newRow("old layout, pair count 999999999")
        << B(Crlf({"old", "2", "Work", "999999999", "/a <=> /b"})) << TreeLines{}
        << QList<QByteArray>{kUpdate, kConvertError};
  }
  void hugeCounts() {
    QFETCH(QByteArray, file);
    QFETCH(TreeLines, tree);
    QFETCH(QList<QByteArray>, messages);
    FileFixture f;
    f.WriteProjects(S(file));
    f.file.LoadProjects();
    QCOMPARE(Dump(f.tree), tree);
    QCOMPARE(f.sink.Messages(), messages);
    // The end of the program is expected exactly in the rows that list kConvertError.
    const bool conversionFailed = messages.contains(kConvertError);
    QCOMPARE(f.sink.EndRequests(), conversionFailed ? QList<int>{bq::kExitFatal} : QList<int>{});
    QCOMPARE(B(f.ProjectsBytes()), file);  // loading never writes; a failed conversion neither
  }

  void missingEntriesLimit_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("projects");  // -1: the read fails
    // A file shorter than its count is filled up with empty entries, at most this many. A bare
    // count equal to the limit loads and one more fails, but with one project in the file limit +
    // 1 leaves just the limit to make up.
    const qint64 limit = bq::kMaxMissingEntries;
    QTest::newRow("limit made up exactly")
        << B(Crlf({kHeader, std::to_string(limit)})) << int(limit);
    QTest::newRow("one past the limit") << B(Crlf({kHeader, std::to_string(limit + 1)})) << -1;
    QTest::newRow("one project read, limit made up")
        << B(Crlf({kHeader, std::to_string(limit + 1), "Real", "0"})) << int(limit + 1);
    QTest::newRow("pairs made up count towards the limit")
        << B(Crlf({kHeader, "2", "Real", std::to_string(limit + 1)})) << -1;
    // Real and its made-up pairs come to limit + 1 entries, exactly the count, so no project is
    // added.
    QTest::newRow("pairs made up within the limit")
        << B(Crlf({kHeader, std::to_string(limit + 1), "Real", std::to_string(limit)})) << 1;
  }
  void missingEntriesLimit() {
    QFETCH(QByteArray, file);
    QFETCH(int, projects);
    FileFixture f;
    f.WriteProjects(S(file));
    f.file.LoadProjects();
    if (projects < 0) {
      QCOMPARE(f.sink.Messages(), QList<QByteArray>{kReadError});
      // Real may stay after a failure, but no made-up projects.
      QVERIFY(f.tree.ProjectCount() <= 1);
    } else {
      QVERIFY(f.sink.messages.empty());
      QCOMPARE(f.tree.ProjectCount(), projects);
      QVERIFY(f.tree.HasStandardShape());
    }
  }

  void conversionLimit_data() {
    QTest::addColumn<int>("entryCount");
    QTest::addColumn<bool>("converted");
    QTest::newRow("limit") << int(bq::kMaxMissingEntries) << true;
    QTest::newRow("one past the limit") << int(bq::kMaxMissingEntries + 1) << false;
  }
  void conversionLimit() {
    QFETCH(int, entryCount);
    QFETCH(bool, converted);
    FileFixture f;
    // With nothing but a count in the file, the conversion has to supply all the projects itself,
    // so the limit applies there as well.
    const std::string old = Crlf({"old", std::to_string(entryCount)});
    f.WriteProjects(old);
    f.file.LoadProjects();
    if (converted) {
      QCOMPARE(f.sink.Messages(), QList<QByteArray>{kUpdate});
      QCOMPARE(f.tree.ProjectCount(), entryCount);
    } else {
      // The extra parentheses keep the comma in the braces from splitting the macro's arguments; a
      // list of one element needs none.
      QCOMPARE(f.sink.Messages(), (QList<QByteArray>{kUpdate, kConvertError}));
      QCOMPARE(f.ProjectsBytes(), old);
    }
  }

  void countNotANumber_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TreeLines>("tree");
    QTest::newRow("entry count a word") << B(Crlf({kHeader, "abc", "Work", "0"})) << TreeLines{};
    // An empty count line is an error, whereas a count line missing because the file ended is not:
    // fileCut loads such files without a message.
    QTest::newRow("entry count empty line") << B(Crlf({kHeader, "", "Work", "0"})) << TreeLines{};
    QTest::newRow("entry count blanks") << B(Crlf({kHeader, "  ", "Work", "0"})) << TreeLines{};
    QTest::newRow("entry count 1x") << B(Crlf({kHeader, "1x", "Work", "0"})) << TreeLines{};
    QTest::newRow("entry count hex") << B(Crlf({kHeader, "0x10", "Work", "0"})) << TreeLines{};
    // A bad pair count stops the read there. B stays without pairs, and the three lines after it
    // are not taken as one.
    QTest::newRow("pair count a word keeps its project")
        << B(Crlf({kHeader, "4", "A", "0", "B", "two", "/a <=> /b", "*", ""}))
        << TreeLines{"0 A", "0 B"};
    QTest::newRow("second pair count bad keeps the first project whole")
        << B(Crlf({kHeader, "3", "A", "1", "/a <=> /b", "*", "-", "B", "?"}))
        << TreeLines{"0 A", "1 /a <=> /b", "2 Filter (*)", "2 Exclude (-)", "0 B"};
  }
  void countNotANumber() {
    QFETCH(QByteArray, file);
    QFETCH(TreeLines, tree);
    FileFixture f;
    f.WriteProjects(S(file));
    f.file.LoadProjects();
    QCOMPARE(Dump(f.tree), tree);
    QCOMPARE(f.sink.Messages(), QList<QByteArray>{kReadError});
    QVERIFY(f.sink.endRequests.empty());
  }

  void fileCut_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TreeLines>("tree");
    // A pair whose three lines are all missing still gets its caption node and both masks, which
    // keeps the standard shape.
    const TreeLines emptyPair = {"1 ", "2 Filter ()", "2 Exclude ()"};
    QTest::newRow("after the header") << B(FirstLines(1)) << TreeLines{};
    QTest::newRow("after the entry count") << B(FirstLines(2)) << EmptyProjects(6);
    // The missing pair count is taken as zero, so P1 is one entry and five empty projects make up
    // the six.
    QTest::newRow("after the first name")
        << B(FirstLines(3)) << (TreeLines{"0 P1"} + EmptyProjects(5));
    // P1 and its three pairs are four of the six entries, which leaves two projects to make up.
    QTest::newRow("after the first pair count")
        << B(FirstLines(4))
        << (TreeLines{"0 P1"} + emptyPair + emptyPair + emptyPair + EmptyProjects(2));
    QTest::newRow("after the first pair caption")
        << B(FirstLines(5))
        << (TreeLines{"0 P1", "1 /a <=> /b", "2 Filter ()", "2 Exclude ()"} + emptyPair +
            emptyPair + EmptyProjects(2));
    QTest::newRow("after the first include line")
        << B(FirstLines(6))
        << (TreeLines{"0 P1", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()"} + emptyPair +
            emptyPair + EmptyProjects(2));
    // The cut caption is kept as it stands, since the end of the file ends a line as CR does.
    QTest::newRow("in the middle of a caption")
        << B(FirstLines(7) + "/c <=")
        << (TreeLines{"0 P1", "1 /a <=> /b", "2 Filter (*)", "2 Exclude (x)",
                      "1 /c <=", "2 Filter ()", "2 Exclude ()"} +
            emptyPair + EmptyProjects(2));
    QTest::newRow("between CR and LF")
        << B(FirstLines(7) + "/c <=> /d\r")
        << (TreeLines{"0 P1", "1 /a <=> /b", "2 Filter (*)", "2 Exclude (x)", "1 /c <=> /d",
                      "2 Filter ()", "2 Exclude ()"} +
            emptyPair + EmptyProjects(2));
    QTest::newRow("after the second project's name")
        << B(FirstLines(14))
        << (TreeLines{"0 P1", "1 /a <=> /b", "2 Filter (*)", "2 Exclude (x)", "1 /c <=> /d",
                      "2 Filter (*.c)", "2 Exclude ()", "1 /e <=> /f", "2 Filter (*)",
                      "2 Exclude (-)", "0 P2", "0 "});
    // The eighteenth line, an empty exclude text, is left out here. Reading past the end gives an
    // empty text as well, so the tree equals that of the whole file.
    QTest::newRow("last line without its CR LF")
        << B(FirstLines(17) + "")
        << (TreeLines{"0 P1", "1 /a <=> /b", "2 Filter (*)", "2 Exclude (x)", "1 /c <=> /d",
                      "2 Filter (*.c)", "2 Exclude ()", "1 /e <=> /f", "2 Filter (*)",
                      "2 Exclude (-)", "0 P2", "1 /g <=> /h", "2 Filter (*)", "2 Exclude ()"});
  }
  void fileCut() {
    QFETCH(QByteArray, file);
    QFETCH(TreeLines, tree);
    FileFixture f;
    f.WriteProjects(S(file));
    f.file.LoadProjects();
    QCOMPARE(Dump(f.tree), tree);
    QVERIFY(f.sink.messages.empty());
  }

  void everyPrefixLoads() {
    // A file cut after any byte: no message (a count line cut to a shorter number is
    // still a number), the standard shape, and never more entries than the count says.
    const std::string whole = FirstLines(kWholeFile.size());
    // The bounds include both the empty prefix and the whole file. The reader is called directly,
    // so thousands of file writes are not needed and the result code can be checked.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
      bq::ProjectTree tree;
      const std::string prefix = whole.substr(0, cut);
      bq::ProjectsReadResult result = bq::ReadProjectsText(prefix, &tree);
      const size_t headerLine = std::string(kHeader).size();
      // Until the header is complete the first line differs from it and the prefix counts as old
      // layout. At cut == headerLine the end of the text ends that line, and from the next cut on
      // the CR does.
      const bool current = cut >= headerLine && (cut == headerLine || whole[headerLine] == '\r');
      QCOMPARE(result,
               current ? bq::ProjectsReadResult::kLoaded : bq::ProjectsReadResult::kOldLayout);
      QVERIFY(tree.HasStandardShape());
      QVERIFY(tree.EntryCount() <= 6);
    }
  }
};

// The result is nonzero when a test failed, so a caller can combine it with those of other test
// classes.
int RunBadInputTest(int argc, char** argv) {
  BadInputTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_bad_input.moc"
