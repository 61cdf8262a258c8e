// The wrappers of the FileSystem port: FileSystemWrapper hands every call to its target
// as that same call, and NarrowCallsWrapper sends the faster ways through the narrow
// calls. A recording target tells which call arrived; it implements every call of the
// port, so a call added later does not compile here until it is recorded and driven.
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "support/narrow_calls_wrapper.h"

using namespace bq;
using namespace bq::testing;

namespace {

using Calls = std::vector<std::string>;

// Records the name of each call and succeeds with nothing: no disk is touched.
class RecordingFileSystem : public FileSystem {
 public:
  // Mutable for PreparesCopies, a const call.
  mutable Calls calls;

  // The overrides leave their out-parameters unwritten, so a caller sees just what it put there.
  // That is enough here, as the tests compare which calls arrive and not what they return.
  FsStatus ResolveRoot(const std::string&, std::string*) override { return Note("ResolveRoot"); }
  FsStatus Enumerate(const std::string&, std::vector<DirEntry>*, DirIdentity*) override {
    return Note("Enumerate");
  }
  FsStatus ListDirectory(const std::string&, std::vector<DirEntry>*, DirIdentity*, size_t,
                         ListingPlace) override {
    return Note("ListDirectory");
  }
  void ExamineEntries(const std::string&, const DirIdentity&, const DirHandle*, DirEntry*,
                      DirEntry*) override {
    Note("ExamineEntries");
  }
  // Note always succeeds, so this records the call and answers true in one expression. FreeSpace,
  // SpareDescriptors and UserId turn the same success into 1.
  bool IsDirectory(const std::string&) override { return Note("IsDirectory").ok(); }
  FsStatus Identify(const std::string&, DirIdentity*) override { return Note("Identify"); }
  FsStatus CopyFile(const std::string&, const std::string&, const SeenFile&) override {
    return Note("CopyFile");
  }
  FsStatus CopyFileTelling(const std::string&, const std::string&, const SeenFile&,
                           FileFacts*) override {
    return Note("CopyFileTelling");
  }
  // Answers true so that a caller which asks first is not turned away from preparing copies.
  bool PreparesCopies() const override {
    calls.push_back("PreparesCopies");
    return true;
  }
  std::unique_ptr<PreparedCopy> PrepareCopy(const std::string&, const std::string&,
                                            const std::string&) override {
    // The call is recorded before the null is returned, so a caller that gets no prepared copy has
    // still left its trace.
    Note("PrepareCopy");
    return nullptr;
  }
  FsStatus CopyPrepared(PreparedCopy*, const std::string&, const std::string&,
                        const SeenFile&) override {
    return Note("CopyPrepared");
  }
  FsStatus DeleteFile(const std::string&, const SeenFile&) override { return Note("DeleteFile"); }
  FsStatus CreateDir(const std::string&, const std::string&) override { return Note("CreateDir"); }
  FsStatus RemoveDir(const std::string&) override { return Note("RemoveDir"); }
  int64_t FreeSpace(const std::string&) override { return Note("FreeSpace").ok() ? 1 : 0; }
  bool ServedByProcess(const std::string&) override { return Note("ServedByProcess").ok(); }
  FsStatus RemoveLeftoverCopy(const std::string&) override { return Note("RemoveLeftoverCopy"); }
  int64_t SpareDescriptors() override { return Note("SpareDescriptors").ok() ? 1 : 0; }
  FsStatus ReadFile(const std::string&, std::string*) override { return Note("ReadFile"); }
  FsStatus ReadFileStart(const std::string&, size_t, std::string*) override {
    return Note("ReadFileStart");
  }
  FsStatus NewWritableFile(const std::string&, std::unique_ptr<WritableFile>*) override {
    return Note("NewWritableFile");
  }
  // Refused, so that an atomic write ends here and needs no file.
  FsStatus NewTempFileBeside(const std::string& target, std::unique_ptr<WritableFile>*,
                             std::string*) override {
    Note("NewTempFileBeside");
    return FsStatus::FromErrno(EACCES, target);
  }
  FsStatus RenameFile(const std::string&, const std::string&) override {
    return Note("RenameFile");
  }
  FsStatus RemoveFile(const std::string&) override { return Note("RemoveFile"); }
  FsStatus SyncDirectory(const std::string&) override { return Note("SyncDirectory"); }
  FsStatus FollowLinks(const std::string&, std::string*) override { return Note("FollowLinks"); }
  FsStatus KeepCopy(const std::string&, const std::string&) override { return Note("KeepCopy"); }
  FsStatus AppendToFile(const std::string&, std::string_view) override {
    return Note("AppendToFile");
  }
  // Succeeds but leaves the file pointer as it was, so a caller must test the pointer as well as
  // the status.
  FsStatus OpenAppendable(const std::string&, std::unique_ptr<AppendableFile>*) override {
    return Note("OpenAppendable");
  }
  FsStatus Examine(const std::string&, FileFacts*) override { return Note("Examine"); }
  FsStatus LinkAs(const std::string&, const std::string&) override { return Note("LinkAs"); }
  FsStatus MoveTo(const std::string&, const std::string&) override { return Note("MoveTo"); }
  FsStatus MoveToTelling(const std::string&, const std::string&, FileFacts*) override {
    return Note("MoveToTelling");
  }
  FsStatus CreateExclusive(const std::string&, std::string_view) override {
    return Note("CreateExclusive");
  }
  FsStatus MakeDirectory(const std::string&, uint32_t) override { return Note("MakeDirectory"); }
  uint32_t UserId() override { return Note("UserId").ok() ? 1 : 0; }
  FsStatus LockFile(const std::string&, std::unique_ptr<FileLock>*) override {
    return Note("LockFile");
  }
  FsStatus IdentifyVolume(const std::string&, VolumeIdentity*) override {
    return Note("IdentifyVolume");
  }
  // A default DriveFacts is enough, since no test here reads it.
  DriveFacts DriveFactsOf(const std::string&) override {
    Note("DriveFactsOf");
    return {};
  }
  LastingNumbers NumbersThatLast(const std::string&) override {
    Note("NumbersThatLast");
    return LastingNumbers::kDeviceAndInode;
  }

 private:
  // Const, yet able to append because `calls` is mutable. The order of the entries is the order of
  // arrival, which the expected lists rely on.
  FsStatus Note(const char* name) const {
    calls.push_back(name);
    return FsStatus::Ok();
  }
};

using Call = std::function<void(FileSystem&)>;

// The name does three jobs: it labels the table row, it is the key by which Find gets the call
// back, and for most calls it is the name the target records. It must therefore be unique and
// spelled as the method is.
struct PortCall {
  const char* name;
  // Drives one method on whatever FileSystem it is given, so the same use serves both wrappers.
  // Results are dropped.
  Call call;
};

// One use of each call that reads trees and copies.
std::vector<PortCall> TreeCalls() {
  // Each lambda captures the path by value, because the calls are run long after this function has
  // returned.
  const std::string p = "/r/a";
  // The path is never opened: the recording target ignores its arguments. That is also why null
  // pointers can stand in for the entries and for the prepared copy, and why the same path can
  // serve as source and destination.
  return {
      {"ResolveRoot",
       [p](FileSystem& fs) {
         std::string out;
         fs.ResolveRoot(p, &out);
       }},
      {"Enumerate",
       [p](FileSystem& fs) {
         std::vector<DirEntry> entries;
         DirIdentity id;
         fs.Enumerate(p, &entries, &id);
       }},
      {"ListDirectory",
       [p](FileSystem& fs) {
         std::vector<DirEntry> entries;
         DirIdentity id;
         // The listing goes into locals that live until the call returns, so the out-pointers are
         // valid for any wrapper that writes through them.
         fs.ListDirectory(p, &entries, &id, 0, ListingPlace{});
       }},
      {"ExamineEntries",
       [p](FileSystem& fs) { fs.ExamineEntries(p, {}, nullptr, nullptr, nullptr); }},
      {"IsDirectory", [p](FileSystem& fs) { fs.IsDirectory(p); }},
      {"Identify",
       [p](FileSystem& fs) {
         DirIdentity id;
         fs.Identify(p, &id);
       }},
      {"CopyFile", [p](FileSystem& fs) { fs.CopyFile(p, p, SeenFile::Absent()); }},
      {"CopyFileTelling",
       [p](FileSystem& fs) {
         FileFacts made;
         fs.CopyFileTelling(p, p, SeenFile::Absent(), &made);
       }},
      {"PreparesCopies", [](FileSystem& fs) { fs.PreparesCopies(); }},
      {"PrepareCopy", [p](FileSystem& fs) { fs.PrepareCopy(p, p, "/r"); }},
      {"CopyPrepared", [p](FileSystem& fs) { fs.CopyPrepared(nullptr, p, p, SeenFile::Absent()); }},
      {"DeleteFile", [p](FileSystem& fs) { fs.DeleteFile(p, SeenFile::Absent()); }},
      {"CreateDir", [p](FileSystem& fs) { fs.CreateDir(p, "/r"); }},
      {"RemoveDir", [p](FileSystem& fs) { fs.RemoveDir(p); }},
      {"FreeSpace", [p](FileSystem& fs) { fs.FreeSpace(p); }},
      {"ServedByProcess", [p](FileSystem& fs) { fs.ServedByProcess(p); }},
      {"RemoveLeftoverCopy", [p](FileSystem& fs) { fs.RemoveLeftoverCopy(p); }},
      {"SpareDescriptors", [](FileSystem& fs) { fs.SpareDescriptors(); }},
      {"DriveFactsOf", [p](FileSystem& fs) { fs.DriveFactsOf(p); }},
  };
}

// One use of each call for the program's own files and for keeping, the atomic write
// included.
std::vector<PortCall> OwnFileCalls() {
  // Captured by value for the same reason as in TreeCalls.
  const std::string p = "/r/a";
  // WriteFileAtomically is the odd one here: the recording target does not override it, so it
  // shows up only through the calls it makes in turn.
  return {
      {"ReadFile",
       [p](FileSystem& fs) {
         std::string out;
         fs.ReadFile(p, &out);
       }},
      {"ReadFileStart",
       [p](FileSystem& fs) {
         std::string out;
         fs.ReadFileStart(p, 1, &out);
       }},
      {"NewWritableFile",
       [p](FileSystem& fs) {
         std::unique_ptr<WritableFile> file;
         fs.NewWritableFile(p, &file);
       }},
      {"NewTempFileBeside",
       [p](FileSystem& fs) {
         std::unique_ptr<WritableFile> file;
         std::string temp;
         // The target refuses this call, so both locals stay empty; only the arrival counts.
         fs.NewTempFileBeside(p, &file, &temp);
       }},
      {"RenameFile", [p](FileSystem& fs) { fs.RenameFile(p, p); }},
      {"RemoveFile", [p](FileSystem& fs) { fs.RemoveFile(p); }},
      {"SyncDirectory", [](FileSystem& fs) { fs.SyncDirectory("/r"); }},
      {"WriteFileAtomically", [p](FileSystem& fs) { fs.WriteFileAtomically(p, "bytes"); }},
      {"FollowLinks",
       [p](FileSystem& fs) {
         std::string out;
         fs.FollowLinks(p, &out);
       }},
      {"KeepCopy", [p](FileSystem& fs) { fs.KeepCopy(p, p); }},
      {"AppendToFile", [p](FileSystem& fs) { fs.AppendToFile(p, "x"); }},
      {"OpenAppendable",
       [p](FileSystem& fs) {
         std::unique_ptr<AppendableFile> file;
         // The recording target reports success with no file, so the null test keeps the plain
         // wrapper's run from a null dereference. Where a wrapper does hand out a file, the append
         // makes it write, so that the write can reach the target too.
         if (fs.OpenAppendable(p, &file).ok() && file != nullptr)
           file->Append("x");
       }},
      {"Examine",
       [p](FileSystem& fs) {
         FileFacts facts;
         fs.Examine(p, &facts);
       }},
      {"LinkAs", [p](FileSystem& fs) { fs.LinkAs(p, p); }},
      {"MoveTo", [p](FileSystem& fs) { fs.MoveTo(p, p); }},
      {"MoveToTelling",
       [p](FileSystem& fs) {
         FileFacts moved;
         fs.MoveToTelling(p, p, &moved);
       }},
      {"CreateExclusive", [p](FileSystem& fs) { fs.CreateExclusive(p, "x"); }},
      {"MakeDirectory", [p](FileSystem& fs) { fs.MakeDirectory(p, 0700); }},
      {"UserId", [](FileSystem& fs) { fs.UserId(); }},
      {"LockFile",
       [p](FileSystem& fs) {
         std::unique_ptr<FileLock> lock;
         fs.LockFile(p, &lock);
       }},
      {"IdentifyVolume",
       [p](FileSystem& fs) {
         VolumeIdentity id;
         fs.IdentifyVolume(p, &id);
       }},
      {"NumbersThatLast", [p](FileSystem& fs) { fs.NumbersThatLast(p); }},
  };
}

// Both tests take their rows from this one list, so a call added to either half is driven through
// both wrappers.
std::vector<PortCall> EveryCall() {
  std::vector<PortCall> calls = TreeCalls();
  // The loop keeps the returned vector alive to its end, and its elements are not const, so they
  // can be moved out.
  for (PortCall& call : OwnFileCalls())
    calls.push_back(std::move(call));
  return calls;
}

// What the target of a NarrowCallsWrapper sees of the calls that are faster ways.
Calls NarrowedTo(const std::string& name) {
  if (name == "ListDirectory")
    return {"Enumerate"};
  // Order matters in the comparison: the copy is made first and the facts of the result are read
  // after it. MoveToTelling follows the same pattern with MoveTo.
  if (name == "CopyFileTelling")
    return {"CopyFile", "Examine"};
  // The driver passes a null prepared copy, and the two paths and the SeenFile are all that a
  // plain CopyFile takes.
  if (name == "CopyPrepared")
    return {"CopyFile"};
  if (name == "OpenAppendable")
    return {"AppendToFile"};
  if (name == "MoveToTelling")
    return {"MoveTo", "Examine"};
  // Nothing may reach the target for these three. In particular PreparesCopies must not be passed
  // on, since the target would answer true.
  if (name == "ExamineEntries" || name == "PreparesCopies" || name == "PrepareCopy")
    return {};
  // The atomic write starts with a temporary file, and the target refuses to make one, so neither
  // a rename nor a directory sync follows.
  if (name == "WriteFileAtomically")
    return {"NewTempFileBeside"};
  return {name};
}

Calls Through(FileSystem& wrapper, RecordingFileSystem& target, const Call& call) {
  // Cleared first, so that calls made while the wrapper was being built do not count.
  target.calls.clear();
  call(wrapper);
  // Returns a copy, which stays valid whatever happens to the target afterwards.
  return target.calls;
}

}  // namespace

// Each test has one row for each port call and builds a fresh target and wrapper for it, so no row
// sees the calls of another. The first expects a call to arrive unchanged, the second expects what
// NarrowedTo lists.
class TestWrappers : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs the slot with the `_data` suffix first to fill the table, then the test once for
  // each row.
  void theWrapperForwardsEveryCallAsItself_data() { Table(); }
  void theWrapperForwardsEveryCallAsItself() {
    QFETCH(QString, name);
    // Declared before the wrapper that points to it, so it is destroyed after it.
    RecordingFileSystem target;
    FileSystemWrapper wrapper(&target);
    // The atomic write is the one row whose name the target never records; its first step stands
    // for it.
    const Calls expected =
        name == "WriteFileAtomically" ? Calls{"NewTempFileBeside"} : Calls{name.toStdString()};
    // The whole list is compared, so a call forwarded twice, or an extra one beside it, fails as
    // surely as a missing one.
    QCOMPARE(Through(wrapper, target, Find(name)), expected);
  }

  void theNarrowWrapperSendsTheFasterWaysThroughTheNarrowCalls_data() { Table(); }
  void theNarrowWrapperSendsTheFasterWaysThroughTheNarrowCalls() {
    QFETCH(QString, name);
    RecordingFileSystem target;
    NarrowCallsWrapper wrapper(&target);
    // Same driver and same kind of target as above, so a difference between the two results comes
    // from the wrapper alone.
    QCOMPARE(Through(wrapper, target, Find(name)), NarrowedTo(name.toStdString()));
  }

 private:
  // Declared under plain `private`, not among the slots, so Qt Test does not take it for a test.
  static void Table() {
    QTest::addColumn<QString>("name");
    for (const PortCall& call : EveryCall())
      QTest::newRow(call.name) << QString(call.name);
  }
  // The table carries only the name, as a std::function is not a printable column value, and the
  // call is looked up again here. The first match wins.
  static Call Find(const QString& name) {
    for (const PortCall& call : EveryCall()) {
      if (name == call.name)
        return call.call;
    }
    // Calling an empty std::function throws std::bad_function_call. The rows come from the same
    // EveryCall list, so each name is found before this point.
    return {};
  }
};

// No application object is created; these tests need neither an event loop nor a display.
QTEST_APPLESS_MAIN(TestWrappers)
#include "test_wrappers.moc"
