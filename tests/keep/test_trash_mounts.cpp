// The trash is never part of a pair, and it is found by the mount that holds a file: the
// real bramblequist-copy on real mounts (CI runs as root).

#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/trash_dirs.h"
#include "keep/keep_rig.h"
#include "support/mount_guard.h"
#include "support/private_trash.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

class TestTrashMounts : public QObject {
  Q_OBJECT

 private slots:
  void trashNames_data();
  void trashNames();
  void mirrorOntoAMountKeepsOnlyWhatItReplaced_data();
  void mirrorOntoAMountKeepsOnlyWhatItReplaced();
  void copyFromMountsCopiesNoTrash_data();
  void copyFromMountsCopiesNoTrash();
  void homeTrashIsNoPartOfAPair_data();
  void homeTrashIsNoPartOfAPair();
  void bindMountedDestinationKeeps();
};

namespace {

// One run of the real tool, with its own data home and thread count; its exit code, and
// its standard output after it.
struct ToolRun {
  int exitCode = -1;
  QString output;
};

ToolRun Copy(const QString& dataHome, const QString& threads, const QStringList& arguments) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_DATA_HOME", dataHome);
  environment.insert("BRAMBLEQUIST_THREADS", threads);
  QProcess tool;
  tool.setProcessEnvironment(environment);
  tool.setProcessChannelMode(QProcess::MergedChannels);
  tool.start(BQ_COPY_BINARY, arguments);
  ToolRun run;
  if (!tool.waitForFinished(-1))
    return run;
  run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
  run.output = QString::fromLocal8Bit(tool.readAll());
  return run;
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The entries below `root` as Snapshot gives them, without those below `leftOut` (names
// relative to `root`).
QStringList SnapshotWithout(const std::string& root, const QStringList& leftOut) {
  QStringList kept;
  for (const QString& line : Snapshot(root)) {
    const QString name = line.section(' ', 0, 0);
    bool out = false;
    for (const QString& prefix : leftOut)
      out = out || name == prefix || name.startsWith(prefix + '/');
    if (!out)
      kept << line;
  }
  return kept;
}

// What a trash at a mount's top holds: each kept file's path below that top, with its
// bytes, sorted.
QStringList TopTrashHeld(const std::string& trash) {
  QStringList held;
  for (const auto& [original, entry] : TrashContents(trash))
    held << Q(original + " " + ReadAll(entry.file));
  held.sort();
  return held;
}

void AddThreadRows(const char* name) {
  QTest::newRow((std::string(name) + ", one thread").c_str()) << "1";
  QTest::newRow((std::string(name) + ", four threads").c_str()) << "4";
}

}  // namespace

void TestTrashMounts::trashNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("trash");
  QTest::newRow("shared") << ".Trash" << true;
  QTest::newRow("root's") << ".Trash-0" << true;
  QTest::newRow("another user's") << ".Trash-1000" << true;
  QTest::newRow("no user") << ".Trash-" << false;
  QTest::newRow("not a number") << ".Trash-1a" << false;
  QTest::newRow("longer name") << ".Trashes" << false;
  QTest::newRow("other case") << ".trash-0" << false;
  QTest::newRow("without the dot") << "Trash-0" << false;
}

void TestTrashMounts::trashNames() {
  QFETCH(QString, name);
  QFETCH(bool, trash);
  QCOMPARE(IsMountTrashName(name.toStdString()), trash);
}

void TestTrashMounts::mirrorOntoAMountKeepsOnlyWhatItReplaced_data() {
  QTest::addColumn<QString>("threads");
  AddThreadRows("master synchronise onto a tmpfs");
}

// Each of six master runs replaces or deletes one file of a destination that is a mount's
// root, whose trash then lies inside the mirrored tree: afterwards the trash holds exactly
// those six, and the destination is the source again.
void TestTrashMounts::mirrorOntoAMountKeepsOnlyWhatItReplaced() {
  if (geteuid() != 0)
    QSKIP("mounts need root");
  QFETCH(QString, threads);
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  const std::string source = base + "/src";
  const MountGuard destination = MountGuard::Tmpfs(base + "/dst");
  QVERIFY2(destination.mounted, destination.error.c_str());
  BuildTree(source, "f1;f2;f3;sub/f4;sub/f5;sub/deeper/f6;stays:2");
  const QStringList arguments{"--method", "master",  "--log-dir",
                              Q(base),    Q(source), Q(destination.path)};
  const ToolRun first = Copy(Q(base + "/data"), threads, arguments);
  QVERIFY2(first.exitCode == 0, qPrintable(first.output));

  const std::string trash = destination.path + "/" + MountTrashName(getuid());
  const char* changes[] = {"f1", "sub/f4", "sub/deeper/f6", "f2", "sub/f5", "f3"};
  QStringList expected;
  for (int run = 0; run < 6; ++run) {
    const std::string name = changes[run];
    // Replaced in even runs, deleted in odd ones.
    if (run % 2 == 0)
      WriteFile(source + "/" + name, 3, kBaseTime + 2 * (run + 1));
    else
      fs::remove(source + "/" + name);
    expected << Q(name + " x");
    const ToolRun next = Copy(Q(base + "/data"), threads, arguments);
    QVERIFY2(next.exitCode == 0, qPrintable(next.output));
    QVERIFY2(!next.output.contains(".Trash"), qPrintable(next.output));
    expected.sort();
    QCOMPARE(TopTrashHeld(trash), expected);
  }
  QCOMPARE(std::distance(fs::directory_iterator(trash + "/files"), fs::directory_iterator()), 6);
  QCOMPARE(SnapshotWithout(destination.path, {Q(MountTrashName(getuid()))}), Snapshot(source));
  QVERIFY(!fs::exists(base + "/data/Trash"));
}

void TestTrashMounts::copyFromMountsCopiesNoTrash_data() {
  QTest::addColumn<QString>("threads");
  QTest::addColumn<QString>("method");
  for (const char* method : {"oneway", "full", "master"}) {
    for (const char* threads : {"1", "4"})
      QTest::newRow((std::string(method) + ", " + threads + " threads").c_str())
          << threads << method;
  }
}

// A source that is a mount's root, with a mount of another file system inside it and a
// directory of its own bound again beside that one (the same device, told a mount's root
// only by the listing): the trash directories of the three tops, of any user, are neither
// copied nor deleted; the same names elsewhere are the user's files and go across.
void TestTrashMounts::copyFromMountsCopiesNoTrash() {
  if (geteuid() != 0)
    QSKIP("mounts need root");
  QFETCH(QString, threads);
  QFETCH(QString, method);
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  const MountGuard source = MountGuard::Tmpfs(base + "/src");
  QVERIFY2(source.mounted, source.error.c_str());
  const MountGuard inner = MountGuard::Tmpfs(source.path + "/inner");
  QVERIFY2(inner.mounted, inner.error.c_str());
  const std::string destination = base + "/dst";
  const char* trashes = ".Trash-0/files/a;.Trash-0/info/a.trashinfo;.Trash/0/files/b;.Trash-1000/c";
  BuildTree(source.path, std::string(trashes) + ";top;.Trash-x/d;.Trashes/e;sub/.Trash-0/f");
  BuildTree(inner.path, std::string(trashes) + ";g");
  BuildTree(source.path + "/real", ".Trash-0/k");
  const MountGuard bound = MountGuard::Bind(source.path + "/real", source.path + "/bound");
  QVERIFY2(bound.mounted, bound.error.c_str());
  BuildTree(destination, "");
  const QStringList before = Snapshot(source.path);

  const ToolRun run =
      Copy(Q(base + "/data"), threads,
           {"--method", method, "--log-dir", Q(base), Q(source.path), Q(destination)});
  QVERIFY2(run.exitCode == 0, qPrintable(run.output));
  QStringList copied;
  for (const QString& line : Snapshot(destination))
    copied << line.section(' ', 0, 1);
  const QStringList expected{".Trash-x dir",         ".Trash-x/d file", ".Trashes dir",
                             ".Trashes/e file",      "bound dir",       "inner dir",
                             "inner/g file",         "real dir",        "real/.Trash-0 dir",
                             "real/.Trash-0/k file", "sub dir",         "sub/.Trash-0 dir",
                             "sub/.Trash-0/f file",  "top file"};
  QCOMPARE(copied, expected);
  QCOMPARE(Snapshot(source.path), before);
}

void TestTrashMounts::homeTrashIsNoPartOfAPair_data() {
  QTest::addColumn<QString>("threads");
  QTest::addColumn<bool>("throughLink");
  QTest::newRow("one thread") << "1" << false;
  QTest::newRow("four threads") << "4" << false;
  QTest::newRow("data home named through a link") << "1" << true;
}

// A pair that holds the data home leaves its Trash out, spelled however the data home is.
void TestTrashMounts::homeTrashIsNoPartOfAPair() {
  QFETCH(QString, threads);
  QFETCH(bool, throughLink);
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  const std::string source = base + "/src";
  const std::string destination = base + "/dst";
  BuildTree(source, "share/Trash/files/old;share/Trash/info/old.trashinfo;share/kept;top");
  BuildTree(destination, "");
  fs::create_symlink(source, base + "/link");
  const std::string dataHome = (throughLink ? base + "/link" : source) + "/share";

  const ToolRun run = Copy(Q(dataHome), threads,
                           {"--method", "full", "--log-dir", Q(base), Q(source), Q(destination)});
  QVERIFY2(run.exitCode == 0, qPrintable(run.output));
  QCOMPARE(Snapshot(destination).size(), qsizetype{3});
  QVERIFY(fs::exists(destination + "/share/kept"));
  QVERIFY(fs::exists(destination + "/top"));
  QVERIFY(fs::exists(source + "/share/Trash/files/old"));
}

// A destination bound from a directory of the disk that holds the data home: a rename
// from it into the home trash would cross mounts, so it keeps in the trash at the top of
// its own mount, and the undo puts everything back.
void TestTrashMounts::bindMountedDestinationKeeps() {
  if (geteuid() != 0)
    QSKIP("mounts need root");
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  const std::string source = base + "/src";
  BuildTree(source, "a:3:5;b:1");
  BuildTree(base + "/disk/real", "a:2:1;gone:4");
  fs::create_directories(base + "/data");
  const MountGuard destination = MountGuard::Bind(base + "/disk/real", base + "/dst");
  QVERIFY2(destination.mounted, destination.error.c_str());
  const QStringList before = Snapshot(destination.path);

  const ToolRun run =
      Copy(Q(base + "/data"), "1",
           {"--method", "master", "--log-dir", Q(base), Q(source), Q(destination.path)});
  QVERIFY2(run.exitCode == 0, qPrintable(run.output));
  QVERIFY2(!run.output.contains("cross-device"), qPrintable(run.output));
  const std::string trash = destination.path + "/" + MountTrashName(getuid());
  QCOMPARE(TopTrashHeld(trash), (QStringList{"a xx", "gone xxxx"}));
  QVERIFY(!fs::exists(base + "/data/Trash/files/a"));

  QProcess undo;
  undo.setProcessEnvironment(WithTrashIn(dir.path()));
  undo.setProcessChannelMode(QProcess::MergedChannels);
  undo.start(BQ_UNDO_BINARY, {"--log-dir", dir.path()});
  QVERIFY(undo.waitForFinished(-1));
  QVERIFY2(undo.exitCode() == 0, undo.readAll().constData());
  QCOMPARE(SnapshotWithout(destination.path, {Q(MountTrashName(getuid()))}), before);
}

QTEST_APPLESS_MAIN(TestTrashMounts)
#include "test_trash_mounts.moc"
