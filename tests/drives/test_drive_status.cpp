// What a drive cannot hold, foreseen by the real window's status run onto a real FAT,
// exFAT and NTFS image: the rows stay listed, the status area names each with its reason
// after the report, and the space plan needs none of their bytes. On ext4 and tmpfs
// nothing is said.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "posix/posix_file_system.h"
#include "support/drive_image.h"
#include "support/scratch_volume.h"
#include "ui/main_window.h"
#include "ui/sync_method_form.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

namespace {

enum class Place { kFat, kExfat, kNtfs, kExt4, kTmpfs };

constexpr char kName[] = "The destination's file system cannot hold this name";
constexpr char kLink[] = "The destination's file system cannot hold a symbolic link";
constexpr char kSize[] = "The destination's file system cannot hold a file this large";
constexpr char kCase[] =
    "The destination's file system holds another file of this name in another case: ";

// Names FAT and exFAT refuse, a link, case twins in a directory of their own and beside
// the others, a refused file of 1 GiB (sparse) that no 64 MiB drive has room for, and,
// where `large`, a sparse file past FAT's 4 GiB; `more` refused names besides.
void BuildTree(const std::string& root, bool large, int more) {
  fs::create_directories(root + "/d:x");
  fs::create_directories(root + "/new");
  for (const char* name : {"ok.txt", "what?.txt", "q\"uote.txt", "d:x/in.txt", "bad\xff.txt",
                           "Report.txt", "report.txt", "new/Case.txt", "new/case.txt"}) {
    std::ofstream(root + "/" + name, std::ios::binary) << "bytes of " << name << "\n";
  }
  std::ofstream(root + "/a:b.txt", std::ios::binary).put('x');
  fs::resize_file(root + "/a:b.txt", int64_t(1) << 30);
  QCOMPARE(symlink("ok.txt", (root + "/link").c_str()), 0);
  if (large) {
    std::ofstream(root + "/big.bin", std::ios::binary).put('x');
    fs::resize_file(root + "/big.bin", int64_t(5) << 30);
  }
  for (int i = 0; i < more; ++i)
    std::ofstream(root + "/many" + std::to_string(i) + "?.txt", std::ios::binary) << i;
}

// A tree of names no Linux tool's QDir can remove: it goes by its bytes.
struct RemovedTree {
  std::string path;
  ~RemovedTree() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// The real window, shown, with its data in `programDir`.
struct ShownWindow {
  QTemporaryDir programDir;
  PosixFileSystem fileSystem;
  std::unique_ptr<MainWindow> window;

  ShownWindow() {
    MainWindowPorts ports{fileSystem, QFile::encodeName(programDir.path()).toStdString(),
                          [] { return std::string(); }};
    ports.dataHome = ports.programDir + "/data";
    window = std::make_unique<MainWindow>(std::move(ports));
    window->FormCreate();
    window->CreateSyncMethodForm();
    window->show();
  }
  template <typename W>
  W* Find(const char* name) const {
    return window->findChild<W*>(QString::fromLatin1(name));
  }

  // The status run of the directory page by `method` (a button of the method dialog),
  // as the user starts it; it ends before the click returns.
  void Status(const std::string& source, const std::string& destination, const char* method) {
    QTabBar* bar = Find<QTabWidget>("PageControl1")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    Find<QLineEdit>("DirPath1")->setText(QString::fromStdString(source));
    Find<QLineEdit>("DirPath2")->setText(QString::fromStdString(destination));
    const QString button = QString::fromLatin1(method);
    QTimer::singleShot(0, window.get(), [this, button] {
      window->MethodForm()->findChild<QPushButton*>(button)->click();
    });
    Find<QPushButton>("NextButton")->click();
  }
};

}  // namespace

Q_DECLARE_METATYPE(Place)

class TestDriveStatus : public QObject {
  Q_OBJECT

 private slots:
  void refusedRowsAreNamedAndNeedNoRoom_data();
  void refusedRowsAreNamedAndNeedNoRoom();
};

void TestDriveStatus::refusedRowsAreNamedAndNeedNoRoom_data() {
  QTest::addColumn<Place>("place");
  QTest::addColumn<QString>("method");
  QTest::addColumn<bool>("driveIsSource");  // the tree lies on ext4, the drive receives "<-"
  QTest::addColumn<int>("more");            // refused names besides the tree's
  QTest::addColumn<bool>("held");           // the drive holds "Report.txt", as a run left it
  QTest::newRow("fat, one way") << Place::kFat << "OneWayNormal" << false << 0 << false;
  QTest::newRow("exfat, one way") << Place::kExfat << "OneWayNormal" << false << 0 << false;
  QTest::newRow("exfat, master") << Place::kExfat << "MasterNormal" << false << 0 << false;
  QTest::newRow("exfat, full") << Place::kExfat << "FullSync" << false << 0 << false;
  QTest::newRow("exfat, full, the drive its source")
      << Place::kExfat << "FullSync" << true << 0 << false;
  QTest::newRow("exfat, past what the area names")
      << Place::kExfat << "OneWayNormal" << false << 20 << false;
  QTest::newRow("exfat, one twin there already")
      << Place::kExfat << "OneWayNormal" << false << 0 << true;
  QTest::newRow("ntfs, one way") << Place::kNtfs << "OneWayNormal" << false << 0 << false;
  QTest::newRow("ext4") << Place::kExt4 << "OneWayNormal" << false << 0 << false;
  QTest::newRow("tmpfs") << Place::kTmpfs << "FullSync" << false << 0 << false;
}

void TestDriveStatus::refusedRowsAreNamedAndNeedNoRoom() {
  QFETCH(Place, place);
  QFETCH(QString, method);
  QFETCH(bool, driveIsSource);
  QFETCH(int, more);
  QFETCH(bool, held);
  // FAT and exFAT refuse the names, the link and the twins; NTFS only a name not UTF-8.
  const bool drive = place == Place::kFat || place == Place::kExfat;
  QTemporaryDir home;
  RemovedTree tree{home.path().toStdString() + "/tree"};
  BuildTree(tree.path, place == Place::kFat, more);
  std::optional<DriveImage> image;
  std::optional<ScratchVolume> tmpfs;
  std::string other = home.path().toStdString() + "/other";
  if (drive || place == Place::kNtfs) {
    image.emplace(place == Place::kFat     ? DriveKind::kFat
                  : place == Place::kExfat ? DriveKind::kExfat
                                           : DriveKind::kNtfs);
    QVERIFY2(image->Mounted(), image->failure.c_str());
    other = image->path() + "/copy";
  } else if (place == Place::kTmpfs) {
    tmpfs.emplace("64m");
    QVERIFY(tmpfs->mounted);
    other = tmpfs->path + "/copy";
  }
  QVERIFY(fs::create_directory(other));
  if (held) {
    fs::copy_file(tree.path + "/Report.txt", other + "/Report.txt");
    fs::last_write_time(other + "/Report.txt", fs::last_write_time(tree.path + "/Report.txt"));
  }

  ShownWindow w;
  const std::string source = driveIsSource ? other : tree.path;
  const std::string destination = driveIsSource ? tree.path : other;
  w.Status(source, destination, method.toLatin1().constData());
  const StatusRows& rows = w.window->State().StatusList;
  QVERIFY(!rows.empty());

  std::set<QString> expected;
  if (place == Place::kNtfs)
    expected.insert(
        QString::fromStdString(std::string("Cannot be copied: bad\xff.txt (") + kName + ")"));
  if (drive) {
    for (const char* path : {"what?.txt", "a:b.txt", "q\"uote.txt", "d:x/in.txt", "bad\xff.txt"})
      expected.insert(
          QString::fromStdString(std::string("Cannot be copied: ") + path + " (" + kName + ")"));
    expected.insert(QString("Cannot be copied: link (%1)").arg(kLink));
    if (place == Place::kFat)
      expected.insert(QString("Cannot be copied: big.bin (%1)").arg(kSize));
    for (int i = 0; i < more; ++i)
      expected.insert(QString("Cannot be copied: many%1?.txt (%2)").arg(i).arg(kName));
    // Of two twins the one listed first gets the name, and the other is refused by it.
    for (const auto& [upper, lower] :
         {std::pair{"Report.txt", "report.txt"}, std::pair{"new/Case.txt", "new/case.txt"}}) {
      size_t upperAt = rows.size(), lowerAt = rows.size();
      for (size_t i = 0; i < rows.size(); ++i) {
        const std::string& stored =
            driveIsSource ? rows[i].DestinationRelative() : rows[i].SourceRelative();
        upperAt = stored == upper ? i : upperAt;
        lowerAt = stored == lower ? i : lowerAt;
      }
      QVERIFY(lowerAt < rows.size() && (upperAt < rows.size() || held));
      // One the drive holds keeps the name, wherever its row stands, or whether it has one.
      const bool upperFirst = upperAt < lowerAt || (held && upper == std::string("Report.txt"));
      const std::string second = upperFirst ? lower : upper;
      const std::string first = fs::path(upperFirst ? upper : lower).filename().string();
      expected.insert(
          QString::fromStdString("Cannot be copied: " + second + " (" + kCase + first + ")"));
    }
  }

  const QStringList memo = w.Find<QPlainTextEdit>("Memo1")->toPlainText().split('\n');
  const qsizetype firstNamed = memo.indexOf(QRegularExpression("^Cannot be copied: .*"));
  const QStringList named = memo.filter(QRegularExpression("^Cannot be copied: .*"));
  QVERIFY2(named.size() == qsizetype(std::min<size_t>(expected.size(), 20)),
           qPrintable(memo.join('\n')));
  for (const QString& line : named)
    QVERIFY2(expected.count(line) == 1, qPrintable(line));
  if (expected.size() > 20) {
    QCOMPARE(memo.last(), QString("... and %1 more").arg(expected.size() - 20));
    QCOMPARE(memo.size(), firstNamed + 21);
  } else if (!expected.empty()) {
    QCOMPARE(firstNamed, memo.size() - qsizetype(expected.size()));
  }
  // The rows stay listed, the report's own lines come first, and its space figures leave
  // out the 1 GiB file that the drive cannot hold, which elsewhere does not fit.
  QVERIFY(rows.size() >= expected.size());
  if (!expected.empty()) {
    QCOMPARE(memo.at(firstNamed - 1), QString());
    QVERIFY(!memo.at(firstNamed - 2).isEmpty());
  }
  const QStringList figures = memo.filter(QRegularExpression("^[0-9,.]+ [KM]bytes\\.$"));
  QVERIFY2(!figures.isEmpty(), qPrintable(memo.join('\n')));
  QCOMPARE(figures.filter("Mbytes.").isEmpty(), drive);
  // fusefat tells no free space at all; where the 1 GiB file counts, it does not fit.
  if (place != Place::kFat && place != Place::kExt4) {
    QVERIFY2(memo.contains("No.") == (place != Place::kExfat), qPrintable(memo.join('\n')));
    QCOMPARE(w.Find<QPushButton>("FinishButton")->isEnabled(), place == Place::kExfat);
  }
}

QTEST_MAIN(TestDriveStatus)
#include "test_drive_status.moc"
