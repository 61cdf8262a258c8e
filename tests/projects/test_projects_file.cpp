// The file format of projects.txt: the seven-line example, its edge cases, the reader's line
// rules, round trips of every caption form and the conversion of the old layout.
#include <QTest>

#include "fixture.h"
#include "projects/projects_format.h"
#include "projects/projects_messages.h"

using namespace std::string_literals;
using namespace bq::testing;
using bq::ProjectTree;

namespace {

// Held as QByteArray to match the element type of RecordingSink::Messages() in comparisons.
const QByteArray kUpdate = bq::kUpdateProjectsFileMessage;
const QByteArray kReadError = bq::kReadProjectsErrorMessage;
const QByteArray kBadFilter = bq::kIncorrectFilterMessage;

}  // namespace

// The tests run the whole path from tree to file and back through FileFixture, and call the format
// functions directly where no file is needed. Expected files are written out as line lists, in
// which the entry count is projects plus pairs and a pair takes three lines: caption, include
// text, exclude text.
class ProjectsFileTest : public QObject {
  Q_OBJECT

 private slots:
  void saveExampleLayout_data() {
    QTest::addColumn<QByteArray>("pair");
    // The caption is stored as plain text, so drive letters and backslashes are kept on a POSIX
    // system too.
    QTest::newRow("drive letters") << B("d:\\work <=> x:\\work");
    QTest::newRow("POSIX paths") << B("/home/ann/work <=> /mnt/backup/work");
  }
  void saveExampleLayout() {
    QFETCH(QByteArray, pair);
    FileFixture f;
    QVERIFY(BuildTree({"0 Work", "1 " + pair, "2 Filter (*)", "2 Exclude (-)"}, &f.tree));
    f.file.SaveProjects();
    // The count 2 is one project plus one pair, and the 1 after the name is the number of its
    // pairs. The masks lose their word and parentheses.
    QCOMPARE(B(f.ProjectsBytes()), B(Crlf({kHeader, "2", "Work", "1", S(pair), "*", "-"})));
    QVERIFY(f.sink.messages.empty());
    QCOMPARE(DirEntries(f.dir), QStringList{"projects.txt"});  // no temporary file left
  }

  void loadExampleLayout() {
    FileFixture f;
    f.WriteProjects(Crlf({kHeader, "2", "Work", "1", "d:\\work <=> x:\\work", "*", "-"}));
    f.file.LoadProjects();
    QCOMPARE(Dump(f.tree),
             (TreeLines{"0 Work", "1 d:\\work <=> x:\\work", "2 Filter (*)", "2 Exclude (-)"}));
    QVERIFY(f.sink.messages.empty());
  }

  // A row gives the tree, the exact bytes expected and how many times the filter message is shown,
  // which is once per mask caption without an opening parenthesis.
  void save_data() {
    QTest::addColumn<TreeLines>("tree");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("filterMessages");
    QTest::newRow("empty tree: two lines") << TreeLines{} << B(Crlf({kHeader, "0"})) << 0;
    QTest::newRow("project without pairs")
        << TreeLines{"0 Lonely"} << B(Crlf({kHeader, "1", "Lonely", "0"})) << 0;
    // The empty line must be written, or a reader would take the next project's name as the
    // exclude text.
    QTest::newRow("empty exclude is an empty line")
        << TreeLines{"0 P", "1 /a <=> /b", "2 Filter (*.*)", "2 Exclude ()"}
        << B(Crlf({kHeader, "2", "P", "1", "/a <=> /b", "*.*", ""})) << 0;
    QTest::newRow("two projects, three pairs")
        << TreeLines{"0 A",         "1 /a <=> /b",   "2 Filter (*.c;*.h)", "2 Exclude (*.o)",
                     "1 /c <=> /d", "2 Filter (*)",  "2 Exclude ()",       "0 B",
                     "1 /e <=> /f", "2 Filter (x*)", "2 Exclude (-)"}
        << B(Crlf({kHeader, "5", "A", "2", "/a <=> /b", "*.c;*.h", "*.o", "/c <=> /d", "*", "", "B",
                   "1", "/e <=> /f", "x*", "-"}))
        << 0;
    // What counts as an entry is decided by the level of a node, not by its caption.
    QTest::newRow("project named like a mask node counts")
        << TreeLines{"0 Filter copies", "0 Exclude (x)"}
        << B(Crlf({kHeader, "2", "Filter copies", "0", "Exclude (x)", "0"})) << 0;
    QTest::newRow("mask captions without ( give LORT")
        << TreeLines{"0 P", "1 /a <=> /b", "2 Filter", "2 Exclude"}
        << B(Crlf({kHeader, "2", "P", "1", "/a <=> /b", "LORT", "LORT"})) << 2;
    // The text runs from behind the first parenthesis up to but not including the last byte.
    // "a(b))" becomes "a(b)", and "abc" becomes "ab" although no closing parenthesis was there.
    QTest::newRow("mask text follows the first (")
        << TreeLines{"0 P", "1 /a <=> /b", "2 Filter (a(b))", "2 exclude (abc"}
        << B(Crlf({kHeader, "2", "P", "1", "/a <=> /b", "a(b)", "ab"})) << 0;
    // On reading, a CR would end the line and 0x1A the whole file, shifting or losing what
    // follows. Each is therefore written as a question mark, one byte for one.
    QTest::newRow("CR and 0x1A cannot be stored")
        << TreeLines{"0 a\rb", "1 /x\x1ay <=> /z", "2 Filter (\r)", "2 Exclude ()"}
        << B(Crlf({kHeader, "2", "a?b", "1", "/x?y <=> /z", "?", ""})) << 0;
  }
  void save() {
    QFETCH(TreeLines, tree);
    QFETCH(QByteArray, file);
    QFETCH(int, filterMessages);
    FileFixture f;
    QVERIFY(BuildTree(tree, &f.tree));
    f.file.SaveProjects();
    QCOMPARE(B(f.ProjectsBytes()), file);
    // This builds a list of filterMessages copies of the text, which is empty for 0.
    QCOMPARE(f.sink.Messages(), QList<QByteArray>(filterMessages, kBadFilter));
    QVERIFY(f.sink.endRequests.empty());
  }

  void load_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TreeLines>("tree");
    // A std::string is needed here so that + joins the header to the literals below.
    const std::string h = kHeader;
    QTest::newRow("CR alone ends a line") << B(h + "\r1\rP\r0\r") << TreeLines{"0 P"};
    // After "1", CR and LF the next byte is a second LF. It starts the name, which is why the
    // caption is a line feed followed by P.
    QTest::newRow("one LF after CR is skipped, a second is text")
        << B(h + "\r\n1\r\n\nP\r\n0\r\n") << TreeLines{"0 \nP"};
    // After the pair's caption the first CR ends an empty include line, and the CR LF behind it
    // ends an empty exclude line.
    QTest::newRow("CR CR LF is an empty line")
        << B(h + "\r\n2\r\nP\r\n1\r\n/a <=> /b\r\n\r\r\n")
        << TreeLines{"0 P", "1 /a <=> /b", "2 Filter ()", "2 Exclude ()"};
    // LF is text here because the file holds CRs; without any CR it would end the line.
    QTest::newRow("lone LF is part of the line")
        << B(Crlf({h, "1", "two\nlines", "0"})) << TreeLines{"0 two\nlines"};
    // A file that holds no CR at all went through an editor or tool that writes LF
    // line ends; read strictly it would be one line and its projects lost.
    QTest::newRow("LF line ends when the file has no CR")
        << B(h + "\n2\nP\n1\n/a <=> /b\n*\n\n")
        << TreeLines{"0 P", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()"};
    // Each LF is a line end of its own: two in a row are an empty line, wherever
    // they stand, or the next project's name becomes this pair's exclude text.
    QTest::newRow("LF line ends: empty exclude lines between projects")
        << B(h + "\n4\nWork\n1\n/w/s <=> /w/d\n*.*\n\nHome\n1\n/h/s <=> /h/d\n*\n\n")
        << TreeLines{"0 Work", "1 /w/s <=> /w/d", "2 Filter (*.*)", "2 Exclude ()",
                     "0 Home", "1 /h/s <=> /h/d", "2 Filter (*)",   "2 Exclude ()"};
    // The count 3 covers the nameless project, its pair and B. Dropping any of the empty lines
    // would shift B into the wrong place.
    QTest::newRow("LF line ends: empty name and empty masks")
        << B(h + "\n3\n\n1\n/a <=> /b\n\n\nB\n0\n")
        << TreeLines{"0 ", "1 /a <=> /b", "2 Filter ()", "2 Exclude ()", "0 B"};
    // The byte 0x1A ends the line it stands in as well as the file, so the exclude text is "x" and
    // "ignored" is not read.
    QTest::newRow("0x1A ends the file")
        << B(Crlf({h, "2", "P", "1", "/a <=> /b", "*"}) + "x\x1a\r\nignored\r\n")
        << TreeLines{"0 P", "1 /a <=> /b", "2 Filter (*)", "2 Exclude (x)"};
    // The count is 3 and not 37, and as nothing follows, three empty projects are made up. The
    // literal is split because "\x1a7" would be read as one hex escape.
    QTest::newRow("0x1A inside the count line") << B(h +
                                                     "\r\n3\x1a"
                                                     "7\r\nP\r\n0\r\n")
                                                << TreeLines{"0 ", "0 ", "0 "};
    QTest::newRow("no terminator on the last line") << B(h + "\r\n1\r\nP\r\n0") << TreeLines{"0 P"};
    // The s suffix keeps the bytes behind the NUL; a plain literal would end there when turned
    // into a string.
    QTest::newRow("NUL bytes are text")
        << B(h + "\r\n1\r\nP\0Q\r\n0\r\n"s) << TreeLines{B("0 P\0Q"s)};
    // A and its pair already make two entries, more than the count of 1, so B is not read.
    QTest::newRow("entry count smaller drops later projects")
        << B(Crlf({h, "1", "A", "1", "/a <=> /b", "*", "", "B", "0"}))
        << TreeLines{"0 A", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()"};
    // The entry count is looked at between projects only. A passes it with its first pair, yet its
    // second is still read, and reading stops before B.
    QTest::newRow("count reached inside a project reads the project whole")
        << B(Crlf({h, "1", "A", "2", "/a <=> /b", "*", "", "/c <=> /d", "*", "-", "B", "0"}))
        << TreeLines{"0 A",         "1 /a <=> /b",  "2 Filter (*)", "2 Exclude ()",
                     "1 /c <=> /d", "2 Filter (*)", "2 Exclude (-)"};
    // A and its pair fill two of four entries, so two empty projects follow.
    QTest::newRow("entry count larger appends empty projects")
        << B(Crlf({h, "4", "A", "1", "/a <=> /b", "*", ""}))
        << TreeLines{"0 A", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()", "0 ", "0 "};
    QTest::newRow("entry count zero") << B(Crlf({h, "0", "A", "0"})) << TreeLines{};
    QTest::newRow("negative entry count") << B(Crlf({h, "-3", "A", "0"})) << TreeLines{};
    // A negative pair count means no pairs, so the line after it is the next project's name.
    QTest::newRow("negative pair count")
        << B(Crlf({h, "2", "A", "-1", "B", "0"})) << TreeLines{"0 A", "0 B"};
    QTest::newRow("count: rest of the line skipped")
        << B(Crlf({h, "1 entries follow", "A", "0\tpairs"})) << TreeLines{"0 A"};
    // Blanks, a plus sign and leading zeros before the digits are accepted, so this is 1, and "-0"
    // is a pair count of zero.
    QTest::newRow("count: leading blanks, sign and zeros")
        << B(Crlf({h, " \t+001", "A", "-0"})) << TreeLines{"0 A"};
    // A count line that is missing altogether loads as an empty tree without a message.
    QTest::newRow("header only") << B(Crlf({h})) << TreeLines{};
    QTest::newRow("header without line end") << B(h) << TreeLines{};
    // Lines are told apart by their place alone, so a project may be called Filter or Exclude.
    QTest::newRow("project names like mask nodes")
        << B(Crlf({h, "3", "Filter copies", "1", "/a <=> /b", "*", "", "Exclude", "0"}))
        << TreeLines{"0 Filter copies", "1 /a <=> /b", "2 Filter (*)", "2 Exclude ()", "0 Exclude"};
  }
  void load() {
    QFETCH(QByteArray, file);
    QFETCH(TreeLines, tree);
    FileFixture f;
    f.WriteProjects(S(file));
    f.file.LoadProjects();
    QCOMPARE(Dump(f.tree), tree);
    QCOMPARE(f.sink.Messages(), QList<QByteArray>{});
    QVERIFY(f.tree.HasStandardShape());
  }

  // Loading clears the tree first; otherwise the stale project would stand beside the fresh one
  // and be saved with it.
  void loadReplacesTheTree() {
    FileFixture f;
    f.tree.AppendProject("stale");
    f.WriteProjects(Crlf({kHeader, "1", "fresh", "0"}));
    f.file.LoadProjects();
    QCOMPARE(Dump(f.tree), TreeLines{"0 fresh"});
  }

  // A missing file is a normal start: the tree is emptied, no message appears and loading does not
  // create the file. The first save does.
  void noFile() {
    FileFixture f;
    f.tree.AppendProject("stale");
    f.file.LoadProjects();
    QCOMPARE(f.tree.NodeCount(), 0);
    QVERIFY(f.sink.messages.empty());
    QVERIFY(!Exists(f.ProjectsTxt()));
    f.file.SaveProjects();
    QCOMPARE(B(f.ProjectsBytes()), B(Crlf({kHeader, "0"})));
  }

  void roundTrip_data() {
    QTest::addColumn<QByteArray>("project");
    QTest::addColumn<QByteArray>("pair");
    QTest::addColumn<QByteArray>("include");
    QTest::addColumn<QByteArray>("exclude");
    // Rows that test a name or a mask share this caption, so a row differs from the plain one just
    // in what it is about.
    const QByteArray pair = "/home/ann/src <=> /mnt/backup/src";
    QTest::newRow("plain") << B("Work") << pair << B("*.*") << B("");
    QTest::newRow("empty project name") << B("") << pair << B("*") << B("-");
    QTest::newRow("name with spaces") << B("  two  words  ") << pair << B("*") << B("");
    QTest::newRow("name beginning with Filter") << B("Filter copies") << pair << B("*") << B("");
    QTest::newRow("name beginning with Exclude") << B("Exclude (x)") << pair << B("*") << B("");
    // The header is looked for on the first line only, so the same text is an ordinary name
    // further down.
    QTest::newRow("name that is the header") << B(kHeader) << pair << B("*") << B("");
    QTest::newRow("name that is a number") << B("42") << pair << B("*") << B("");
    QTest::newRow("name with parentheses") << B("a (b) c") << pair << B("*") << B("");
    QTest::newRow("name with lone LF") << B("a\nb") << pair << B("*") << B("");
    // Captions are kept as raw bytes. Passing them through a Unicode string would replace these,
    // as they are not valid UTF-8.
    QTest::newRow("name not UTF-8") << B("caf\xe9 \xff\xfe") << pair << B("*") << B("");
    QTest::newRow("name UTF-8") << B("Projekt \xc3\xbc\xc3\x9f") << pair << B("*") << B("");
    QTest::newRow("name with NUL and tab") << B("a\0b\tc"s) << pair << B("*") << B("");
    // No buffer of fixed length may cut a line.
    QTest::newRow("long name") << QByteArray(100000, 'n') << pair << B("*") << B("");
    // The file code stores the caption whole and does not look for the arrow, so edited or odd
    // captions survive as well.
    QTest::newRow("pair without space before arrow")
        << B("P") << B("c:\\a<=>d:\\b") << B("*") << B("");
    QTest::newRow("pair without space after arrow") << B("P") << B("/a <=>/b") << B("*") << B("");
    QTest::newRow("pair edited, no arrow") << B("P") << B("just text") << B("*") << B("");
    QTest::newRow("pair empty") << B("P") << B("") << B("*") << B("");
    QTest::newRow("pair with two arrows") << B("P") << B("/a <=> /b <=> /c") << B("*") << B("");
    QTest::newRow("pair with spaces in paths")
        << B("P") << B("/home/ann/My Files <=> /mnt/Back Up/My Files ") << B("*") << B("");
    QTest::newRow("pair root to root") << B("P") << B("/ <=> /") << B("*") << B("");
    QTest::newRow("pair not UTF-8") << B("P") << B("/d\xe9j\xe0 <=> /\xff") << B("*") << B("");
    QTest::newRow("pair of long paths")
        << B("P") << ("/" + QByteArray(4000, 's') + " <=> /" + QByteArray(4000, 'd')) << B("*")
        << B("");
    QTest::newRow("masks empty") << B("P") << pair << B("") << B("");
    QTest::newRow("masks lists") << B("P") << pair << B("*.txt;*.doc;test*.txt") << B("*.o;*~");
    // The exclude caption becomes "Exclude ()()". The first parenthesis is the one added by the
    // caption and the last byte closes it, which leaves ")(" again.
    QTest::newRow("masks with parentheses") << B("P") << pair << B("(a)") << B(")(");
    QTest::newRow("masks of spaces") << B("P") << pair << B("  ") << B(" ");
    // LORT as real mask text is stored like any other and brings no message.
    QTest::newRow("masks LORT literally") << B("P") << pair << B("LORT") << B("LORT");
    // The exclude line starts with LF directly behind the CR LF of the include line. The reader
    // skips just one LF, so the second is kept as text.
    QTest::newRow("masks with lone LF") << B("P") << pair << B("*\n") << B("\n");
  }
  // The tested values are followed by a second pair and a second project. If a value took one line
  // too many or too few, these would shift and the comparison would fail.
  void roundTrip() {
    QFETCH(QByteArray, project);
    QFETCH(QByteArray, pair);
    QFETCH(QByteArray, include);
    QFETCH(QByteArray, exclude);
    FileFixture f;
    bq::ProjectNode* p = f.tree.AppendProject(S(project));
    f.tree.AppendPair(p, S(pair), S(include), S(exclude));
    f.tree.AppendPair(p, "/second <=> /pair", "*", "");
    f.tree.AppendProject("After");
    const TreeLines before = Dump(f.tree);
    f.file.SaveProjects();
    const std::string firstSave = f.ProjectsBytes();
    // The count 4 is two projects and two pairs. Checking the bytes as well as the tree catches a
    // writer and a reader that are wrong in the same way.
    QCOMPARE(B(firstSave), B(Crlf({kHeader, "4", S(project), "2", S(pair), S(include), S(exclude),
                                   "/second <=> /pair", "*", "", "After", "0"})));
    f.file.LoadProjects();
    QCOMPARE(Dump(f.tree), before);
    // Saving what was just loaded must give the same bytes, so repeated use does not change the
    // file bit by bit.
    f.file.SaveProjects();
    QCOMPARE(B(f.ProjectsBytes()), B(firstSave));
    QVERIFY(f.sink.messages.empty());
  }

  void editedMaskWordFollowsPosition() {
    // The role of a level-2 node is its position, not its word.
    FileFixture f;
    // The words are swapped on purpose: "*.c" stands first and is saved as the include text, "*.o"
    // second as the exclude text.
    QVERIFY(BuildTree({"0 P", "1 /a <=> /b", "2 Exclude (*.c)", "2 filter (*.o)"}, &f.tree));
    f.file.SaveProjects();
    f.file.LoadProjects();
    // The words are not in the file. Loading writes them anew by position, in their standard
    // spelling.
    QCOMPARE(Dump(f.tree), (TreeLines{"0 P", "1 /a <=> /b", "2 Filter (*.c)", "2 Exclude (*.o)"}));
  }

  void extractMaskText_data() {
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<bool>("message");
    QTest::newRow("Filter (*.txt;*.doc)") << B("Filter (*.txt;*.doc)") << B("*.txt;*.doc") << false;
    QTest::newRow("Exclude ()") << B("Exclude ()") << B("") << false;
    // One byte is dropped at the end without checking that it is a closing parenthesis.
    QTest::newRow("Filter (abc") << B("Filter (abc") << B("ab") << false;
    // Nothing follows the parenthesis, so there is no last byte to drop and the result is empty,
    // without a message.
    QTest::newRow("Filter (") << B("Filter (") << B("") << false;
    // Without a parenthesis the result is the text LORT, and the message tells the user.
    QTest::newRow("Filter") << B("Filter") << B("LORT") << true;
    QTest::newRow("empty caption") << B("") << B("LORT") << true;
    QTest::newRow("( alone") << B("(") << B("") << false;
    QTest::newRow("() alone") << B("()") << B("") << false;
    QTest::newRow("(x)") << B("(x)") << B("x") << false;
    QTest::newRow("nested parentheses") << B("Filter (a(b)c)") << B("a(b)c") << false;
    QTest::newRow("last byte dropped whatever it is") << B("Exclude (*.o]") << B("*.o") << false;
    // The last byte is the x and not the parenthesis, so the parenthesis and the space stay in the
    // result.
    QTest::newRow("text after )") << B("Filter (*) x") << B("*) ") << false;
    QTest::newRow("lower-case word") << B("filter (*.pas)") << B("*.pas") << false;
  }
  void extractMaskText() {
    QFETCH(QByteArray, caption);
    QFETCH(QByteArray, result);
    QFETCH(bool, message);
    RecordingSink sink;
    // The extraction runs here, so the sink can be checked for its message afterwards.
    QCOMPARE(B(bq::ExtractMaskText(S(caption), sink)), result);
    QCOMPARE(sink.Messages(), message ? QList<QByteArray>{kBadFilter} : QList<QByteArray>{});
  }

  void parseCountLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<qint64>("value");
    QTest::newRow("2") << B("2") << true << qint64(2);
    QTest::newRow("0") << B("0") << true << qint64(0);
    QTest::newRow("leading blanks") << B(" \t 17") << true << qint64(17);
    // Text after the digits is ignored if a space or tab comes first; "12abc" below is no number.
    QTest::newRow("trailing text after a blank") << B("3 projects") << true << qint64(3);
    QTest::newRow("trailing tab") << B("3\t") << true << qint64(3);
    QTest::newRow("plus") << B("+5") << true << qint64(5);
    QTest::newRow("minus") << B("-5") << true << qint64(-5);
    QTest::newRow("leading zeros") << B("007") << true << qint64(7);
    QTest::newRow("int32 max") << B("2147483647") << true << qint64(2147483647);
    // The LL suffix makes the literal 64 bits wide before the minus is applied.
    QTest::newRow("int32 min") << B("-2147483648") << true << qint64(-2147483648LL);
    QTest::newRow("999999999") << B("999999999") << true << qint64(999999999);
    // Values outside int32 are refused and not clamped, although the result type is 64 bits wide.
    QTest::newRow("past int32 max") << B("2147483648") << false << qint64(0);
    QTest::newRow("past int32 min") << B("-2147483649") << false << qint64(0);
    QTest::newRow("very long") << B("99999999999999999999999999") << false << qint64(0);
    QTest::newRow("empty") << B("") << false << qint64(0);
    QTest::newRow("blanks only") << B("   ") << false << qint64(0);
    QTest::newRow("sign only") << B("-") << false << qint64(0);
    QTest::newRow("word") << B("abc") << false << qint64(0);
    QTest::newRow("digits then letters") << B("12abc") << false << qint64(0);
    QTest::newRow("hex") << B("0x10") << false << qint64(0);
    QTest::newRow("exponent") << B("1e3") << false << qint64(0);
    QTest::newRow("decimal point") << B("1.0") << false << qint64(0);
    // A line feed does not count as a blank, so it makes the line invalid where a tab would not.
    QTest::newRow("lone LF after digits") << B("1\n") << false << qint64(0);
    QTest::newRow("NUL after digits") << B("1\0"s) << false << qint64(0);
    QTest::newRow("space between sign and digits") << B("- 1") << false << qint64(0);
  }
  void parseCountLine() {
    QFETCH(QByteArray, line);
    QFETCH(bool, isNumber);
    QFETCH(qint64, value);
    std::optional<int64_t> parsed = bq::ParseCountLine(S(line));
    QCOMPARE(parsed.has_value(), isNumber);
    // An empty optional must not be dereferenced, so the value is compared only when there is one.
    if (isNumber)
      QCOMPARE(qint64(*parsed), value);
  }

  void convertOldLayout_data() {
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("converted");
    QTest::addColumn<TreeLines>("tree");
    // The old layout has one line per pair and no masks. Conversion puts "*.*" and an empty line
    // after each caption, so both pairs copy all files with no exclusion, and the entry count
    // stays 3.
    QTest::newRow("one project of two pairs")
        << B(Crlf({"[Total Entries]", "3", "Work", "2", "c:\\a <=> d:\\a", "c:\\b <=> d:\\b"}))
        << B(Crlf({kHeader, "3", "Work", "2", "c:\\a <=> d:\\a", "*.*", "", "c:\\b <=> d:\\b",
                   "*.*", ""}))
        << TreeLines{"0 Work",       "1 c:\\a <=> d:\\a", "2 Filter (*.*)",
                     "2 Exclude ()", "1 c:\\b <=> d:\\b", "2 Filter (*.*)",
                     "2 Exclude ()"};
    QTest::newRow("two projects, one without pairs")
        << B(Crlf({"anything", "3", "A", "0", "B", "1", "/x <=> /y"}))
        << B(Crlf({kHeader, "3", "A", "0", "B", "1", "/x <=> /y", "*.*", ""}))
        << TreeLines{"0 A", "0 B", "1 /x <=> /y", "2 Filter (*.*)", "2 Exclude ()"};
    // Counts are parsed and written anew: " 02 entries" becomes 2 and "+1" becomes 1.
    QTest::newRow("counts rewritten in decimal")
        << B(Crlf({"old", " 02 entries", "A", "+1", "/x <=> /y"}))
        << B(Crlf({kHeader, "2", "A", "1", "/x <=> /y", "*.*", ""}))
        << TreeLines{"0 A", "1 /x <=> /y", "2 Filter (*.*)", "2 Exclude ()"};
    // A and its two pairs are three of four entries. The missing pair gets an empty caption and
    // the usual masks, and the missing project an empty name and the count 0.
    QTest::newRow("old file cut short is padded")
        << B(Crlf({"old", "4", "A", "2", "/x <=> /y"}))
        << B(Crlf({kHeader, "4", "A", "2", "/x <=> /y", "*.*", "", "", "*.*", "", "", "0"}))
        << TreeLines{"0 A", "1 /x <=> /y",    "2 Filter (*.*)", "2 Exclude ()",
                     "1 ",  "2 Filter (*.*)", "2 Exclude ()",   "0 "};
    // An empty file has no header line and so counts as old layout; it is rewritten as a file with
    // no entries.
    QTest::newRow("empty file") << B("") << B(Crlf({kHeader, "0"})) << TreeLines{};
    // The header must match byte for byte. A change of case, a trailing space or a byte order mark
    // in front, as in the next rows, makes the file old layout.
    QTest::newRow("header differs in case")
        << B(Crlf({"[total entries - 3.0 beta 2]", "1", "A", "0"}))
        << B(Crlf({kHeader, "1", "A", "0"})) << TreeLines{"0 A"};
    QTest::newRow("header with a trailing space")
        << B(Crlf({"[Total Entries - 3.0 Beta 2] ", "1", "A", "0"}))
        << B(Crlf({kHeader, "1", "A", "0"})) << TreeLines{"0 A"};
    QTest::newRow("header after a UTF-8 BOM")
        << B(Crlf({"\xef\xbb\xbf[Total Entries - 3.0 Beta 2]", "1", "A", "0"}))
        << B(Crlf({kHeader, "1", "A", "0"})) << TreeLines{"0 A"};
    // The rule for files without any CR holds here too, and the converted file has CR LF line
    // ends.
    QTest::newRow("old layout with LF line ends")
        << B("old\n2\nA\n1\n/x <=> /y\n")
        << B(Crlf({kHeader, "2", "A", "1", "/x <=> /y", "*.*", ""}))
        << TreeLines{"0 A", "1 /x <=> /y", "2 Filter (*.*)", "2 Exclude ()"};
    // The converter stops at 0x1A as the reader does, so the caption ends there and "garbage" is
    // not carried over.
    QTest::newRow("0x1A in the old file")
        << B(Crlf({"old", "2", "A", "1"}) +
             "/x <=> /y\x1a"
             "garbage")
        << B(Crlf({kHeader, "2", "A", "1", "/x <=> /y", "*.*", ""}))
        << TreeLines{"0 A", "1 /x <=> /y", "2 Filter (*.*)", "2 Exclude ()"};
  }
  // One call to LoadProjects does it all: it finds the old layout, shows kUpdate, rewrites
  // projects.txt by way of tmpfile.dat and loads the result. The user sees one message and the
  // program goes on.
  void convertOldLayout() {
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, converted);
    QFETCH(TreeLines, tree);
    FileFixture f;
    f.WriteProjects(S(old));
    f.file.LoadProjects();
    QCOMPARE(f.sink.Messages(), QList<QByteArray>{kUpdate});
    QVERIFY(f.sink.endRequests.empty());
    QCOMPARE(B(f.ProjectsBytes()), converted);
    QCOMPARE(Dump(f.tree), tree);
    QCOMPARE(DirEntries(f.dir), QStringList{"projects.txt"});  // tmpfile.dat is gone
    QCOMPARE(f.fault.readCalls, 3);                            // load, convert, load again

    // The converted file is current: a second start loads it without a word.
    f.sink.Clear();
    f.file.LoadProjects();
    QCOMPARE(Dump(f.tree), tree);
    QVERIFY(f.sink.messages.empty());
  }

  // The paths are built by adding a slash and the file name to the directory kept, so a trailing
  // slash is removed first. The root thus becomes empty, and "/projects.txt" results instead of
  // "//projects.txt".
  void programDirForms_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("kept");
    QTest::newRow("plain") << B("/opt/bq") << B("/opt/bq");
    QTest::newRow("trailing slash dropped") << B("/opt/bq/") << B("/opt/bq");
    QTest::newRow("root becomes empty") << B("/") << B("");
  }
  // The object is built directly, without FileFixture, because only its paths are looked at and no
  // file is read or written.
  void programDirForms() {
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, kept);
    ProjectTree tree;
    RecordingSink sink;
    bq::PosixFileSystem storage;
    bq::ProjectsFile file(S(given), &tree, &sink, &storage);
    QCOMPARE(B(file.ProgramDir()), kept);
    QCOMPARE(B(file.ProjectsPath()), kept + "/projects.txt");
    QCOMPARE(B(file.ConversionPath()), kept + "/tmpfile.dat");
  }
};

// Like the other entry points this returns nonzero on failure, and it passes the command line on,
// so single tests can be picked by name.
int RunProjectsFileTest(int argc, char** argv) {
  ProjectsFileTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_projects_file.moc"
