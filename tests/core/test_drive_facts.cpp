// The one rule of what a drive cannot hold, for the status run's foresight and the copy's
// reasons alike: each format's names, links, sizes and case twins, and nothing refused on
// a drive whose format is not known.
#include <QtTest>

#include <cstdint>

#include "core/drive_facts.h"
#include "core/fs_status.h"

using namespace bq;

// Qt Test stores each table value as a QVariant, so the enum must be a declared metatype before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(bq::DriveFormat)

class TestDriveFacts : public QObject {
  Q_OBJECT

 private slots:
  void whyDriveCannotHold_data();
  void whyDriveCannotHold();
};

// Rows run from a single reason to rows where two apply at once; those fix the order in which
// reasons win. A `why` of 0 means the drive can hold the entry.
void TestDriveFacts::whyDriveCannotHold_data() {
  QTest::addColumn<DriveFormat>("format");
  QTest::addColumn<QByteArray>("names");
  QTest::addColumn<bool>("link");
  QTest::addColumn<qint64>("size");
  QTest::addColumn<bool>("secondTwin");
  QTest::addColumn<int>("why");
  // 2^32 = 4294967296 bytes. The cast comes before the shift, as shifting a 32-bit int by 32 is
  // undefined.
  constexpr qint64 k4GiB = qint64(1) << 32;
  // Held as int because the column is int and Qt Test checks the type of each value streamed into
  // a row.
  const int name = FsStatus::kNameNotHeld;
  const int link = FsStatus::kLinkNotHeld;
  const int large = FsStatus::kFileTooLarge;
  const int other = FsStatus::kOtherCase;
  // The four bytes are one character outside the basic plane, which takes two UTF-16 units: 2 +
  // 254 = 256, one over the NTFS limit of 255. Counted in code points it would be 255 and pass.
  const QByteArray long256 = QByteArray("\xf0\x9f\x98\x80") + QByteArray(254, 'n');
  for (const auto& [label, format] :
       {std::pair{"fat", DriveFormat::kFat}, std::pair{"exfat", DriveFormat::kExfat}}) {
    QTest::addRow("%s: a plain name", label)
        << format << QByteArray("d/ok.txt") << false << qint64(5) << false << 0;
    QTest::addRow("%s: a refused leaf", label)
        << format << QByteArray("d/what?.txt") << false << qint64(5) << false << name;
    // The leaf is fine here, so the refusal can only come from testing the directory part as well.
    QTest::addRow("%s: a refused directory", label)
        << format << QByteArray("d:x/in.txt") << false << qint64(5) << false << name;
    // The trailing slash leaves nothing after it, and that empty part must not count as a refused
    // name.
    QTest::addRow("%s: a directory of its own", label)
        << format << QByteArray("new/") << false << qint64(0) << false << 0;
    QTest::addRow("%s: not UTF-8", label)
        << format << QByteArray("bad\xff.txt") << false << qint64(5) << false << name;
    QTest::addRow("%s: a link", label)
        << format << QByteArray("link") << true << qint64(6) << false << link;
    // Both the colon and the link would be refused; the name is the reason given.
    QTest::addRow("%s: a name before a link", label)
        << format << QByteArray("a:b") << true << qint64(6) << false << name;
    QTest::addRow("%s: the second twin", label)
        << format << QByteArray("report.txt") << false << qint64(5) << true << other;
    QTest::addRow("%s: a link before a twin", label)
        << format << QByteArray("Link") << true << qint64(6) << true << link;
  }
  // 4294967295 bytes is the most a 32-bit size field holds; the next row, one byte more, is
  // refused.
  QTest::newRow("fat: the largest file")
      << DriveFormat::kFat << QByteArray("big.bin") << false << k4GiB - 1 << false << 0;
  QTest::newRow("fat: 4 GiB") << DriveFormat::kFat << QByteArray("big.bin") << false << k4GiB
                              << false << large;
  QTest::newRow("fat: a size before a twin")
      << DriveFormat::kFat << QByteArray("big.bin") << false << 5 * k4GiB << true << large;
  QTest::newRow("exfat: 20 GiB") << DriveFormat::kExfat << QByteArray("big.bin") << false
                                 << 5 * k4GiB << false << 0;
  // A colon, a question mark and a trailing space all pass here, as does a 20 GiB size.
  QTest::newRow("ntfs: what FAT refuses")
      << DriveFormat::kNtfs << QByteArray("d:x/what?.txt ") << false << 5 * k4GiB << false << 0;
  QTest::newRow("ntfs: not UTF-8")
      << DriveFormat::kNtfs << QByteArray("d/bad\xff.txt") << false << qint64(5) << false << name;
  QTest::newRow("ntfs: 256 UTF-16 units")
      << DriveFormat::kNtfs << long256 << false << qint64(5) << false << name;
  QTest::newRow("ntfs: a link, a twin")
      << DriveFormat::kNtfs << QByteArray("Link") << true << qint64(6) << true << 0;
  for (const auto& [label, format] :
       {std::pair{"other", DriveFormat::kOther},
        std::pair{"fuse naming no kind", DriveFormat::kFuseUnnamed}}) {
    // Every reason is present in one entry, so any limit wrongly applied to these formats would
    // show.
    QTest::addRow("%s: nothing refused", label)
        << format << QByteArray("d:x/bad\xff?") << true << 5 * k4GiB << true << 0;
    QTest::addRow("%s: nothing large", label)
        << format << QByteArray("big.bin") << false << 5 * k4GiB << true << 0;
  }
}

// Each refusal where it applies, names first, then links, sizes and twins, and nothing
// where the format's limits are not known.
void TestDriveFacts::whyDriveCannotHold() {
  QFETCH(DriveFormat, format);
  QFETCH(QByteArray, names);
  QFETCH(bool, link);
  QFETCH(qint64, size);
  QFETCH(bool, secondTwin);
  QFETCH(int, why);
  EntryOnDrive entry;
  // The view borrows the bytes of `names`, which must outlive `entry`. The length is passed along,
  // so nothing depends on a terminating zero.
  entry.names = std::string_view(names.constData(), size_t(names.size()));
  entry.link = link;
  entry.size = size;
  entry.secondTwin = secondTwin;
  QCOMPARE(WhyDriveCannotHold(DriveFacts::Of(format), entry), why);
}

QTEST_GUILESS_MAIN(TestDriveFacts)
#include "test_drive_facts.moc"
