// End to end: what an unattended run of the real bramblequist binary does with the
// projects.txt it starts from: LF line ends, a damaged file, an old layout that cannot
// be converted, and pairs whose paths and masks are not UTF-8.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scheduled_run.h"

namespace {

// A ProgramDir (home/) and directories beside it, named by bytes.
struct Place {
  QTemporaryDir root;
  QByteArray Path(const QByteArray& relative) const {
    return QFile::encodeName(root.path()) + "/" + relative;
  }
  void MakeDir(const QByteArray& relative) const {
    if (::mkdir(Path(relative).constData(), 0755) != 0)
      qFatal("cannot create %s", relative.constData());
  }
  void Write(const QByteArray& relative, const QByteArray& contents = "data") const {
    int fd = ::open(Path(relative).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, contents.constData(), size_t(contents.size())) != contents.size())
      qFatal("cannot write %s", relative.constData());
    ::close(fd);
  }
  QByteArray Read(const QByteArray& relative) const {
    QFile file(QFile::decodeName(Path(relative)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  bool Exists(const QByteArray& relative) const {
    struct stat info;
    return ::lstat(Path(relative).constData(), &info) == 0;
  }
  // Which file the name holds: a save puts a new one in its place.
  ino_t Inode(const QByteArray& relative) const {
    struct stat info;
    return ::stat(Path(relative).constData(), &info) == 0 ? info.st_ino : 0;
  }
  QByteArray Pair(const QByteArray& source, const QByteArray& destination) const {
    return Path(source) + " <=> " + Path(destination);
  }

  using Outcome = bq::testing::ScheduledOutcome;
  Outcome Run(const QString& arguments) const {
    const QString root = QFile::decodeName(Path(""));
    return bq::testing::RunScheduled(BQ_PROGRAM_BINARY, arguments.split(' ', Qt::SkipEmptyParts),
                                     {{"BRAMBLEQUIST_HOME", QFile::decodeName(Path("home"))},
                                      {"XDG_DATA_HOME", root},
                                      {"XDG_CONFIG_HOME", root},
                                      {"HOME", root}});
  }

  // Names that are not UTF-8 cannot be named through QString, which QTemporaryDir uses.
  ~Place() { std::filesystem::remove_all(QFile::encodeName(root.path()).toStdString()); }
  Place() {
    MakeDir("home");
    for (const char* dir : {"ws", "wd", "hs", "hd"})
      MakeDir(dir);
    Write("ws/work.txt");
    Write("hs/home.txt");
  }
};

QByteArray Lines(const QList<QByteArray>& lines, const char* end) {
  QByteArray text;
  for (const QByteArray& line : lines)
    text += line + end;
  return text;
}

constexpr char kHeader[] = "[Total Entries - 3.0 Beta 2]";
constexpr char kReadError[] = "Error reading from Projects file";

}  // namespace

class UnattendedProjectsTest : public QObject {
  Q_OBJECT

 private slots:
  void projectsFileAfterTheRun_data();
  void projectsFileAfterTheRun();
  void failedConversionEndsAtOnce();
  void bytesThatAreNotUtf8();
};

void UnattendedProjectsTest::projectsFileAfterTheRun_data() {
  QTest::addColumn<QByteArray>("lineEnd");
  QTest::addColumn<QByteArray>("homePairCount");
  QTest::addColumn<bool>("readable");
  QTest::newRow("LF line ends, empty exclude lines") << QByteArray("\n") << QByteArray("1") << true;
  QTest::newRow("CR LF line ends") << QByteArray("\r\n") << QByteArray("1") << true;
  QTest::newRow("damaged: a count is not a number")
      << QByteArray("\r\n") << QByteArray("one") << false;
}

// Work and Home, one pair each, run as Work: Work's pair is copied, and projects.txt is
// the very file it was, with both pairs.
void UnattendedProjectsTest::projectsFileAfterTheRun() {
  QFETCH(QByteArray, lineEnd);
  QFETCH(QByteArray, homePairCount);
  QFETCH(bool, readable);
  Place place;
  const QByteArray text = Lines({kHeader, "4", "Work", "1", place.Pair("ws", "wd"), "*.*", "",
                                 "Home", homePairCount, place.Pair("hs", "hd"), "*.*", ""},
                                lineEnd.constData());
  place.Write("home/projects.txt", text);
  const ino_t before = place.Inode("home/projects.txt");
  const Place::Outcome outcome = place.Run("oneway item 0");
  QCOMPARE(outcome.ending, bq::testing::Exit(0));
  QCOMPARE(outcome.errors.contains(kReadError), !readable);
  QVERIFY(place.Exists("wd/work.txt"));
  QVERIFY(!place.Exists("hd/home.txt"));
  QCOMPARE(place.Read("home/projects.txt"), text);
  QCOMPARE(place.Inode("home/projects.txt"), before);
  QVERIFY(!place.Exists("home/projects.txt.bak"));
}

void UnattendedProjectsTest::failedConversionEndsAtOnce() {
  Place place;
  const QByteArray old = Lines({"[Total Entries]", "two", "Work", "1"}, "\r\n");
  place.Write("home/projects.txt", old);
  const Place::Outcome outcome = place.Run("oneway item 0");
  QCOMPARE(outcome.ending, bq::testing::Exit(1));
  QVERIFY2(outcome.errors.contains("There was an error converting your old project."),
           qPrintable(outcome.errors));
  // Nothing after the conversion: no word of the item, which the empty tree lacks.
  QVERIFY2(!outcome.errors.contains("The item to synchronize does not exist"),
           qPrintable(outcome.errors));
  QCOMPARE(place.Read("home/projects.txt"), old);
  QVERIFY(!place.Exists("home/tmpfile.dat"));
}

// A source directory and an exclude mask of bytes that are not UTF-8 reach the scan as
// they are stored: shown with replacement characters, they would name nothing.
void UnattendedProjectsTest::bytesThatAreNotUtf8() {
  Place place;
  place.MakeDir("s\xff");
  place.MakeDir("d");
  place.Write("s\xff/copied.txt");
  place.Write("s\xff/\xfe-left.txt");
  const QByteArray text =
      Lines({kHeader, "2", "Bytes", "1", place.Pair("s\xff", "d"), "*", "\xfe*"}, "\r\n");
  place.Write("home/projects.txt", text);
  const Place::Outcome outcome = place.Run("oneway item 0");
  QCOMPARE(outcome.ending, bq::testing::Exit(0));
  QVERIFY2(!outcome.errors.contains("The selected directories are invalid"),
           qPrintable(outcome.errors));
  QVERIFY(place.Exists("d/copied.txt"));
  QVERIFY(!place.Exists("d/\xfe-left.txt"));
  QCOMPARE(place.Read("home/projects.txt"), text);
}

QTEST_GUILESS_MAIN(UnattendedProjectsTest)
#include "test_unattended_projects.moc"
