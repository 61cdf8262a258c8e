// Hard names: spaces, leading dashes, line breaks, non-ASCII letters, invalid UTF-8,
// 255-byte names, two spellings of one name, and paths deeper than the system's limit.
// Each is scanned, listed, copied and deleted under its own bytes, or refused with a
// message naming it; no other file is ever touched.
#include <QProcess>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "support/copy_rig.h"
#include "support/private_trash.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Every file below `root` with its bytes, by relative path as stored: no QString,
// which would fold two invalid names into one.
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).string()] = ReadAll(entry.path().string());
  }
  return files;
}

// Builds `levels` nested directories named `part` below `root`, with `file` at the
// bottom, through descriptors: no call takes a path longer than one name.
void BuildDeep(const std::string& root, const std::string& part, int levels,
               const std::string& file) {
  int fd = open(root.c_str(), O_DIRECTORY | O_RDONLY);
  for (int k = 0; k < levels; ++k) {
    mkdirat(fd, part.c_str(), 0777);
    const int next = openat(fd, part.c_str(), O_DIRECTORY | O_RDONLY);
    close(fd);
    fd = next;
  }
  const int out = openat(fd, file.c_str(), O_CREAT | O_WRONLY, 0644);
  QVERIFY(write(out, "deep", 4) == 4);
  close(out);
  close(fd);
}

// Removes what BuildDeep made, the same way, so that the temporary directory can go.
void RemoveDeep(int parent, const char* name) {
  const int fd = openat(parent, name, O_DIRECTORY | O_RDONLY);
  if (fd < 0) {
    unlinkat(parent, name, 0);
    return;
  }
  DIR* dir = fdopendir(fd);
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    const std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..")
      names.push_back(entryName);
  }
  for (const std::string& entryName : names)
    RemoveDeep(fd, entryName.c_str());
  closedir(dir);
  unlinkat(parent, name, AT_REMOVEDIR);
}

bool DeepFileExists(const std::string& root, const std::string& part, int levels,
                    const std::string& file) {
  int fd = open(root.c_str(), O_DIRECTORY | O_RDONLY);
  for (int k = 0; k < levels && fd >= 0; ++k) {
    const int next = openat(fd, part.c_str(), O_DIRECTORY | O_RDONLY);
    close(fd);
    fd = next;
  }
  const bool found = fd >= 0 && faccessat(fd, file.c_str(), F_OK, 0) == 0;
  if (fd >= 0)
    close(fd);
  return found;
}

}  // namespace

class TestNames : public QObject {
  Q_OBJECT

 private slots:
  void copiedAndDeletedUnderTheirOwnBytes_data();
  void copiedAndDeletedUnderTheirOwnBytes();
  void pathsDeeperThanTheLimit();
  void headlessListingKeepsOneRowALine();
};

void TestNames::copiedAndDeletedUnderTheirOwnBytes_data() {
  QTest::addColumn<std::vector<std::string>>("names");
  using Names = std::vector<std::string>;
  QTest::newRow("spaces") << Names{"with space.txt", " leading", "trailing ", "two  spaces"};
  QTest::newRow("leading dashes") << Names{"-rf", "--help", "-", "-d/-x"};
  QTest::newRow("line breaks and tabs")
      << Names{"new\nline", "carriage\rreturn", "tab\there", "dir\nname/inner\nfile"};
  QTest::newRow("non-ASCII letters") << Names{"\xc3\x84rger \xc3\xbc.txt", "\xc3\xa4rger.txt",
                                              "\xe6\x97\xa5\xe6\x9c\xac/\xe8\xaa\x9e.txt"};
  QTest::newRow("invalid UTF-8") << Names{"\xff\xfe", "\xc3\x28 cut", "\xe2\x82", "\xc0\xaf/x"};
  QTest::newRow("255-byte names") << Names{std::string(251, 'n') + ".txt",
                                           std::string(255, 'd') + "/" + std::string(255, 'F')};
  QTest::newRow("two spellings of one name") << Names{"Read.me", "READ.ME", "Dir/a", "DIR/a"};
  QTest::newRow("a backslash and dots") << Names{"back\\slash", "..dots", ".hidden", "x."};
}

// One way copies each file under its own bytes, a master synchronise deletes them again,
// and "keep" on both sides is never touched.
void TestNames::copiedAndDeletedUnderTheirOwnBytes() {
  QFETCH(std::vector<std::string>, names);
  CopyRig rig("keep:1", "keep:1");
  const auto keptSource = Files(rig.source), keptDestination = Files(rig.destination);
  std::set<std::string> captions;
  for (const std::string& name : names) {
    Put(rig.source + "/" + name, "bytes of " + name, kBaseTime + 10);
    captions.insert(AsciiLower(name));
  }
  rig.Run(SyncMethodKind::kOneWay);
  std::set<std::string> listed;
  for (const StatusRow& row : rig.state.StatusList) {
    QCOMPARE(row.Status, StatusWord::kMissing);
    listed.insert(row.Caption);
  }
  QCOMPARE(rig.state.StatusList.size(), names.size());
  QVERIFY(listed == captions);
  rig.engine.FinishButtonClick();
  QCOMPARE(rig.window.messages, std::vector<std::string>{});
  QVERIFY(Files(rig.destination) == Files(rig.source));
  rig.VerifyNoTemporaries();

  for (const std::string& name : names)
    fs::remove(rig.source + "/" + name);
  for (const auto& entry : fs::directory_iterator(rig.source)) {
    if (entry.is_directory())
      fs::remove_all(entry.path());
  }
  rig.window.activePage = Page::kDirectories;
  rig.Run(SyncMethodKind::kMasterSync);
  rig.engine.FinishButtonClick();
  QCOMPARE(rig.window.messages, std::vector<std::string>{});
  QVERIFY(Files(rig.source) == keptSource);
  QVERIFY(Files(rig.destination) == keptDestination);
  QCOMPARE(Listing(rig.destination), QStringList{"keep"});
  // One log line each, a line break inside a name written as "\n".
  QCOMPARE(rig.Log().filter("Deleted : ").size(), qsizetype(names.size()));
  QCOMPARE(rig.Log().filter("Copied : ").size(), qsizetype(names.size()));
}

// A tree deeper than PATH_MAX: what is above the limit is copied and deleted, the
// directory past it is named as unreadable and gets no row, and nothing below it is
// deleted.
void TestNames::pathsDeeperThanTheLimit() {
  const std::string part(250, 'p');
  const int levels = PATH_MAX / 251 + 2;
  CopyRig rig("top.txt:3:5", "");
  CopyRig master("", "top.txt:3:5");
  // Before the temporary directories go, which cannot remove so deep a tree themselves.
  struct Cleanup {
    std::vector<std::string> roots;
    std::string part;
    ~Cleanup() {
      for (const std::string& root : roots) {
        const int fd = open(root.c_str(), O_DIRECTORY | O_RDONLY);
        RemoveDeep(fd, part.c_str());
        close(fd);
      }
    }
  } cleanup{{rig.source, rig.destination, master.destination}, part};
  BuildDeep(rig.source, part, levels, "bottom.txt");

  rig.Run(SyncMethodKind::kOneWay);
  QCOMPARE(rig.state.UnreadableDirs.size(), size_t{1});
  QVERIFY(rig.state.UnreadableDirs[0].size() >= PATH_MAX - 251);
  QVERIFY(rig.state.UnreadableDirs[0].starts_with(rig.source + "/" + part + "/"));
  // The directory past the limit could not be read, so it is not listed as an empty
  // one to create: the copy makes what was read and asks nothing.
  for (const StatusRow& row : rig.state.StatusList)
    QVERIFY(row.Caption.back() != '/');
  rig.window.answers = {BoxAnswer::kIgnore};
  rig.engine.FinishButtonClick();
  QCOMPARE(rig.window.messages, std::vector<std::string>{});
  QCOMPARE(ReadAll(rig.destination + "/top.txt"), std::string(3, 'x'));

  // The deep tree on the destination side, nothing of it in the source: only what a
  // scan could read is deleted.
  BuildDeep(master.destination, part, levels, "bottom.txt");
  master.Run(SyncMethodKind::kMasterSync);
  master.engine.FinishButtonClick();
  QVERIFY(!fs::exists(master.destination + "/top.txt"));
  QVERIFY(DeepFileExists(master.destination, part, levels, "bottom.txt"));
  QCOMPARE(master.window.messages, std::vector<std::string>{});
}

// The headless tools print one row a line, caption TAB status TAB size: a line break or
// a tab inside a name must not make a row of its own, nor a column.
void TestNames::headlessListingKeepsOneRowALine() {
  QTemporaryDir dir;
  const std::string source = dir.path().toStdString() + "/src";
  const std::string destination = dir.path().toStdString() + "/dst";
  fs::create_directories(destination);
  const std::vector<std::string> names = {"a\nfake\tMissing\t0", "b\rc", "t\tab", "plain"};
  for (const std::string& name : names)
    Put(source + "/" + name, name, kBaseTime);
  QProcess child;
  child.setProcessEnvironment(WithTrashIn(dir.path()));
  child.start(BQ_COPY_BINARY, {"--log-dir", dir.path(), QString::fromStdString(source),
                               QString::fromStdString(destination)});
  QVERIFY(child.waitForFinished(-1));
  QCOMPARE(child.exitStatus(), QProcess::NormalExit);
  QCOMPARE(child.exitCode(), 0);
  const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
  QCOMPARE(lines.size(), qsizetype(names.size() + 1));  // and the empty text after the last
  for (const QByteArray& line : lines.mid(0, lines.size() - 1)) {
    QCOMPARE(line.count('\t'), 2);
    QVERIFY2(!line.contains('\r'), line.constData());
  }
  QVERIFY(Files(destination) == Files(source));
}

QTEST_APPLESS_MAIN(TestNames)
#include "test_names.moc"
