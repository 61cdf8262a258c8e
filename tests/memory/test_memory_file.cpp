// The memory's file: what it holds reads back as written, anything else reads as damaged,
// and a save that is cut short (a full disk, a failed rename, a kill) leaves the old one.

#include <QtTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "memory/memory_format.h"
#include "memory/memory_store.h"
#include "memory_rig.h"
#include "support/narrow_calls_wrapper.h"

using bq::DecodeMemory;
using bq::DecodeResult;
using bq::FsStatus;
using bq::MemoryEncoder;
using bq::MemoryKey;
using bq::MemoryRecord;
using bq::MemoryState;
using bq::SideValues;

Q_DECLARE_METATYPE(bq::MemoryKey)

namespace {

MemoryKey SomeKey() {
  return {"/data/source", "/mnt/backup", {64769, 1234}, {2049, 99}};
}

// SomeKey on file systems that tell themselves apart, as ext4 does.
MemoryKey KeyWithVolumes() {
  MemoryKey key = SomeKey();
  key.sourceVolume = {0x1234567890ABCDEFull, true, 1700000000, 123456789};
  key.destinationVolume = {77, true, -5, 0};
  return key;
}

// A memory of SomeKey holding SomeRecords' first, as the form before the file systems
// were recorded wrote it.
const QByteArray kWithoutVolumes = QByteArray::fromHex(
    "42514d454d4f52310c2f646174612f736f757263650b2f6d6e742f6261636b757001fd000000000000"
    "d2040000000000000108000000000000630000000000000001000005612e7478740a80c49fd50cce7f"
    "d904d6be0dc5");

std::vector<MemoryRecord> SomeRecords() {
  return {
      {"a.txt", "", {10, 1700000000}, {10, 1700000000}},
      {"a/b/c", "a/B/c", {0, -4}, {7, 1700000002}},      // spelled otherwise, before 1970
      {"a/b/d", "", {1LL << 40, 0}, {5, 0}},             // sizes differ, times alike
      {std::string("x\0y\xff", 4), "", {3, 2}, {3, 4}},  // any bytes in a name
  };
}

MemoryEncoder Encoded(const std::vector<MemoryRecord>& records) {
  MemoryEncoder encoder;
  for (const MemoryRecord& record : records)
    encoder.Add(record);
  return encoder;
}

void Compare(const bq::PairMemory& read, const std::vector<MemoryRecord>& written) {
  QCOMPARE(read.Size(), written.size());
  for (size_t i = 0; i < read.Size(); ++i) {
    QCOMPARE(read.SourceRel(i), std::string_view(written[i].sourceRel));
    QCOMPARE(read.DestinationRel(i), std::string_view(written[i].DestinationRel()));
    QCOMPARE(read.Source(i), written[i].source);
    QCOMPARE(read.Destination(i), written[i].destination);
  }
}

// A file system whose memory file is written half and then the process is killed, as a
// power cut or a kill -9 would stop it.
class KilledMidWrite : public bq::testing::NarrowCallsWrapper {
 public:
  using NarrowCallsWrapper::NarrowCallsWrapper;
  FsStatus NewTempFileBeside(const std::string& target, std::unique_ptr<bq::WritableFile>* file,
                             std::string* tempPath) override {
    std::unique_ptr<bq::WritableFile> real;
    const FsStatus status = Target().NewTempFileBeside(target, &real, tempPath);
    if (status.ok())
      *file = std::make_unique<Half>(std::move(real));
    return status;
  }

 private:
  class Half : public bq::WritableFile {
   public:
    explicit Half(std::unique_ptr<bq::WritableFile> real) : real_(std::move(real)) {}
    FsStatus Append(std::string_view data) override {
      real_->Append(data.substr(0, data.size() / 2));
      raise(SIGKILL);
      return FsStatus::Ok();
    }
    FsStatus Close() override { return real_->Close(); }

   private:
    std::unique_ptr<bq::WritableFile> real_;
  };
};

}  // namespace

class TestMemoryFile : public QObject {
  Q_OBJECT

 private slots:
  void ReadsBackAsWritten();
  void AnyDamageIsSeen();
  void SmallerThanTheListing();
  void StoreAndLoad();
  void OtherVolumeIsNotTrusted_data();
  void OtherVolumeIsNotTrusted();
  void OlderFormIsReadButNotTrusted();
  void FailedSaveKeepsTheOldMemory_data();
  void FailedSaveKeepsTheOldMemory();
  void KillDuringSaveKeepsTheOldMemory();
};

void TestMemoryFile::ReadsBackAsWritten() {
  for (const std::vector<MemoryRecord>& records : {std::vector<MemoryRecord>{}, SomeRecords()}) {
    const std::string bytes = Encoded(records).Finish(SomeKey());
    MemoryKey key;
    bq::PairMemory read;
    QCOMPARE(DecodeMemory(bytes, &key, &read), DecodeResult::kOk);
    QVERIFY(key == SomeKey());
    Compare(read, records);
  }
}

void TestMemoryFile::AnyDamageIsSeen() {
  const std::string bytes = Encoded(SomeRecords()).Finish(SomeKey());
  MemoryKey key;
  bq::PairMemory read;
  for (size_t size = 0; size < bytes.size(); ++size) {
    QCOMPARE(DecodeMemory(bytes.substr(0, size), &key, &read), DecodeResult::kDamaged);
    QVERIFY(read.Empty());
  }
  for (size_t at = 0; at < bytes.size(); ++at) {
    for (const unsigned char flip : {0x01, 0x80}) {
      std::string spoilt = bytes;
      spoilt[at] = static_cast<char>(spoilt[at] ^ flip);
      QVERIFY2(DecodeMemory(spoilt, &key, &read) == DecodeResult::kDamaged,
               qPrintable(QString("byte %1").arg(at)));
    }
  }
  QCOMPARE(DecodeMemory(bytes + "x", &key, &read), DecodeResult::kDamaged);
}

void TestMemoryFile::SmallerThanTheListing() {
  // A wide pair's names: the file takes less than the paths alone would, one per line.
  MemoryEncoder encoder;
  size_t listing = 0;
  for (int dir = 0; dir < 50; ++dir) {
    for (int file = 0; file < 200; ++file) {
      const std::string path =
          "projects/part-" + std::to_string(dir) + "/file-" + std::to_string(file) + ".dat";
      encoder.Add(path, path, {4096 + file, 1700000000 + 2 * file},
                  {4096 + file, 1700000000 + 2 * file});
      listing += path.size() + 1;
    }
  }
  QVERIFY(encoder.Finish(SomeKey()).size() < listing);
}

void TestMemoryFile::StoreAndLoad() {
  QTemporaryDir dir;
  bq::PosixFileSystem fs;
  const std::string data = dir.path().toStdString();
  QCOMPARE(bq::LoadMemory(fs, data, SomeKey()).state, MemoryState::kMissing);
  QVERIFY(bq::SaveMemory(fs, data, SomeKey(), Encoded(SomeRecords())).ok());
  bq::LoadedMemory loaded = bq::LoadMemory(fs, data, SomeKey());
  QCOMPARE(loaded.state, MemoryState::kTrusted);
  QCOMPARE(loaded.memory.Size(), SomeRecords().size());
  QCOMPARE(loaded.memory.FindBySource("a/b/c"), size_t{1});
  QCOMPARE(loaded.memory.FindByDestination("a/B/c"), size_t{1});
  // The destination side has no "a/b/c": that record is spelled otherwise there.
  QCOMPARE(loaded.memory.FindByDestination("a/b/c"), bq::PairMemory::kNone);
  QCOMPARE(loaded.memory.FindByDestination("a/b/d"), size_t{2});

  // The same roots on other directories (a device or an inode not as stored).
  MemoryKey inode = SomeKey();
  inode.sourceIdentity.inode += 1;
  QCOMPARE(bq::LoadMemory(fs, data, inode).state, MemoryState::kOtherPair);
  MemoryKey device = SomeKey();
  device.destinationIdentity.device = 7;
  QCOMPARE(bq::LoadMemory(fs, data, device).state, MemoryState::kOtherPair);
  // One file per pair: another pair's memory is stored beside it, not over it.
  MemoryKey otherPair = SomeKey();
  otherPair.destinationRoot = "/mnt/elsewhere";
  QVERIFY(bq::SaveMemory(fs, data, otherPair, Encoded({})).ok());
  QCOMPARE(bq::LoadMemory(fs, data, SomeKey()).memory.Size(), SomeRecords().size());
  QCOMPARE(bq::LoadMemory(fs, data, otherPair).state, MemoryState::kTrusted);
}

void TestMemoryFile::OtherVolumeIsNotTrusted_data() {
  QTest::addColumn<MemoryKey>("now");
  MemoryKey key = KeyWithVolumes();
  QTest::newRow("the same disks") << key;
  key.sourceVolume.fileSystem ^= 1;
  QTest::newRow("another file system") << key;
  key = KeyWithVolumes();
  key.destinationVolume.birthNsec += 1;
  QTest::newRow("a root born at another time") << key;
  key = KeyWithVolumes();
  key.destinationVolume.hasBirth = false;
  QTest::newRow("a file system without birth times now") << key;
}

void TestMemoryFile::OtherVolumeIsNotTrusted() {
  QFETCH(MemoryKey, now);
  QTemporaryDir dir;
  bq::PosixFileSystem fs;
  const std::string data = dir.path().toStdString();
  const std::string bytes = Encoded(SomeRecords()).Finish(KeyWithVolumes());
  MemoryKey read;
  bq::PairMemory records;
  QCOMPARE(DecodeMemory(bytes, &read, &records), DecodeResult::kOk);
  QVERIFY(read == KeyWithVolumes());
  QVERIFY(bq::SaveMemory(fs, data, KeyWithVolumes(), bytes).ok());
  const bool same = now == KeyWithVolumes();
  QCOMPARE(bq::LoadMemory(fs, data, now).state,
           same ? MemoryState::kTrusted : MemoryState::kOtherPair);
}

// A memory written before the file systems were recorded still reads, but nothing in it
// shows that today's disks are its own: it is set aside once, and the next one records them.
void TestMemoryFile::OlderFormIsReadButNotTrusted() {
  const std::string bytes = kWithoutVolumes.toStdString();
  MemoryKey read;
  bq::PairMemory records;
  QCOMPARE(DecodeMemory(bytes, &read, &records), DecodeResult::kWithoutVolumes);
  QVERIFY(read == SomeKey());
  Compare(records, {SomeRecords()[0]});
  std::string spoilt = bytes;
  spoilt[bytes.size() / 2] ^= 0x01;
  QCOMPARE(DecodeMemory(spoilt, &read, &records), DecodeResult::kDamaged);

  QTemporaryDir dir;
  bq::PosixFileSystem fs;
  const std::string data = dir.path().toStdString();
  QVERIFY(bq::SaveMemory(fs, data, SomeKey(), bytes).ok());
  QCOMPARE(bq::LoadMemory(fs, data, SomeKey()).state, MemoryState::kOtherPair);
  QVERIFY(bq::SaveMemory(fs, data, SomeKey(), Encoded(SomeRecords())).ok());
  QCOMPARE(bq::LoadMemory(fs, data, SomeKey()).state, MemoryState::kTrusted);
}

void TestMemoryFile::FailedSaveKeepsTheOldMemory_data() {
  QTest::addColumn<QString>("fault");
  QTest::newRow("full disk") << "full";
  QTest::newRow("close fails") << "close";
  QTest::newRow("rename fails") << "rename";
}

void TestMemoryFile::FailedSaveKeepsTheOldMemory() {
  QFETCH(QString, fault);
  QTemporaryDir dir;
  bq::PosixFileSystem posix;
  bq::testing::FaultFileSystem fs(&posix);
  const std::string data = dir.path().toStdString();
  QVERIFY(bq::SaveMemory(fs, data, SomeKey(), Encoded(SomeRecords())).ok());
  if (fault == "full")
    fs.writeBudget = 20;
  else if (fault == "close")
    fs.closeError = EIO;
  else
    fs.renameError = EXDEV;
  QVERIFY(!bq::SaveMemory(fs, data, SomeKey(), Encoded({})).ok());
  fs.Reset();
  const bq::LoadedMemory loaded = bq::LoadMemory(fs, data, SomeKey());
  QCOMPARE(loaded.state, MemoryState::kTrusted);
  QCOMPARE(loaded.memory.Size(), SomeRecords().size());
  // Nothing of the failed save is left beside it.
  QCOMPARE(std::distance(std::filesystem::directory_iterator(bq::MemoryDir(data)), {}), 1);
}

void TestMemoryFile::KillDuringSaveKeepsTheOldMemory() {
  QTemporaryDir dir;
  bq::PosixFileSystem posix;
  const std::string data = dir.path().toStdString();
  QVERIFY(bq::SaveMemory(posix, data, SomeKey(), Encoded(SomeRecords())).ok());
  std::vector<MemoryRecord> more = SomeRecords();
  more.push_back({"new", "", {1, 2}, {1, 2}});
  const MemoryEncoder encoder = Encoded(more);
  const pid_t child = fork();
  QVERIFY(child >= 0);
  if (child == 0) {
    KilledMidWrite killing(&posix);
    bq::SaveMemory(killing, data, SomeKey(), encoder);
    _exit(0);  // not reached: the write kills the process
  }
  int status = 0;
  QCOMPARE(waitpid(child, &status, 0), child);
  QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // The half-written file is there under a name of its own; the memory is the old one.
  QCOMPARE(std::distance(std::filesystem::directory_iterator(bq::MemoryDir(data)), {}), 2);
  const bq::LoadedMemory loaded = bq::LoadMemory(posix, data, SomeKey());
  QCOMPARE(loaded.state, MemoryState::kTrusted);
  Compare(loaded.memory, SomeRecords());
  // The next save replaces it whole.
  QVERIFY(bq::SaveMemory(posix, data, SomeKey(), encoder).ok());
  QCOMPARE(bq::LoadMemory(posix, data, SomeKey()).memory.Size(), more.size());
}

QTEST_APPLESS_MAIN(TestMemoryFile)
#include "test_memory_file.moc"
