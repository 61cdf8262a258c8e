// libFuzzer target for the projects file reader. Built and run by
// scripts/fuzz.sh projects. Arbitrary bytes go to the reader, the old-layout
// converter and LoadProjects over an in-memory disk; beyond "no crash, no leak, no
// hang" it checks what the rules promise and traps when a promise is broken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/file_system.h"
#include "core/message_sink.h"
#include "projects/project_tree.h"
#include "projects/projects_file.h"
#include "projects/projects_format.h"
#include "projects/projects_messages.h"

namespace {

void Require(bool promise) {
  if (!promise)
    __builtin_trap();
}

class CountingSink : public bq::MessageSink {
 public:
  void ShowMessage(const std::string& text) override {
    ++messages;
    last = text;
    if (text == bq::kUpdateProjectsFileMessage)
      ++updates;
    if (text == bq::kConvertProjectsErrorMessage)
      ++conversionErrors;
    if (text == bq::kReadProjectsErrorMessage)
      ++readErrors;
  }
  bq::BoxAnswer AskAbortRetryIgnore(const std::string&) override { return bq::BoxAnswer::kAbort; }
  void RequestProgramEnd(int exitCode) override {
    Require(exitCode != 0);
    ++endRequests;
  }
  int messages = 0, updates = 0, conversionErrors = 0, readErrors = 0, endRequests = 0;
  std::string last;
};

// A disk of a few files in memory, so that an input costs no system calls. The projects
// file reaches only the calls below; any other one would dereference no file system and
// show up as a crash.
class MemoryStorage : public bq::FileSystemWrapper {
 public:
  MemoryStorage() : bq::FileSystemWrapper(nullptr) {}
  std::map<std::string, std::string> files;

  bq::FsStatus ReadFile(const std::string& path, std::string* contents) override {
    auto it = files.find(path);
    if (it == files.end()) {
      contents->clear();
      return bq::FsStatus::FromErrno(ENOENT, path);
    }
    *contents = it->second;
    return bq::FsStatus::Ok();
  }
  bq::FsStatus NewWritableFile(const std::string& path,
                               std::unique_ptr<bq::WritableFile>* file) override {
    files[path].clear();
    *file = std::make_unique<MemoryFile>(&files[path]);
    return bq::FsStatus::Ok();
  }
  bq::FsStatus NewTempFileBeside(const std::string& target, std::unique_ptr<bq::WritableFile>* file,
                                 std::string* tempPath) override {
    *tempPath = target + ".tmp";
    return NewWritableFile(*tempPath, file);
  }
  bq::FsStatus RenameFile(const std::string& from, const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end())
      return bq::FsStatus::FromErrno(ENOENT, from);
    files[to] = std::move(it->second);
    files.erase(from);
    return bq::FsStatus::Ok();
  }
  bq::FsStatus RemoveFile(const std::string& path) override {
    if (files.erase(path) == 0)
      return bq::FsStatus::FromErrno(ENOENT, path);
    return bq::FsStatus::Ok();
  }
  // A save syncs the directory it renamed in; memory has nothing to make durable.
  bq::FsStatus SyncDirectory(const std::string&) override { return bq::FsStatus::Ok(); }
  // A save holds the data directory's lock; one process alone never waits for it.
  bq::FsStatus ResolveRoot(const std::string& path, std::string* resolved) override {
    *resolved = path;
    return bq::FsStatus::Ok();
  }
  bq::FsStatus LockFile(const std::string& path, std::unique_ptr<bq::FileLock>*) override {
    return bq::FsStatus::FromErrno(ENOLCK, path);
  }
  bq::FsStatus FollowLinks(const std::string& path, std::string* target) override {
    *target = path;
    return bq::FsStatus::Ok();
  }
  bq::FsStatus KeepCopy(const std::string& from, const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end())
      return bq::FsStatus::FromErrno(ENOENT, from);
    files[to] = it->second;
    return bq::FsStatus::Ok();
  }

 private:
  class MemoryFile : public bq::WritableFile {
   public:
    explicit MemoryFile(std::string* contents) : contents_(contents) {}
    bq::FsStatus Append(std::string_view data) override {
      contents_->append(data);
      return bq::FsStatus::Ok();
    }
    bq::FsStatus Close() override { return bq::FsStatus::Ok(); }

   private:
    std::string* contents_;
  };
};

// Pre-order numbering agrees with the structure.
void CheckNumbering(const bq::ProjectTree& tree) {
  Require(tree.HasStandardShape());
  int entries = 0;
  for (int i = 0; i < tree.NodeCount(); ++i) {
    const bq::ProjectNode* node = tree.NodeAt(i);
    Require(node != nullptr && tree.IndexOf(node) == i);
    Require(node->Level() >= bq::kProjectLevel && node->Level() <= bq::kMaskLevel);
    if (node->Level() < bq::kMaskLevel)
      ++entries;
    if (node->Level() == bq::kPairLevel) {
      // The layout the whole-project run counts with.
      const int p = tree.IndexOf(node->Parent());
      Require(i == p + 1 + 3 * node->Row());
    }
  }
  Require(entries == tree.EntryCount());
  Require(tree.NodeAt(tree.NodeCount()) == nullptr);
}

// Every tree the reader gives back is one the writer stores and the reader reads back
// the same, without a message.
void CheckRoundTrip(const bq::ProjectTree& tree) {
  CountingSink sink;
  const std::string text = bq::FormatProjectsText(tree, sink);
  Require(sink.messages == 0);
  bq::ProjectTree again;
  Require(bq::ReadProjectsText(text, &again) == bq::ProjectsReadResult::kLoaded);
  Require(again == tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The reader alone.
  bq::ProjectTree tree;
  const bq::ProjectsReadResult result = bq::ReadProjectsText(bytes, &tree);
  CheckNumbering(tree);
  if (result == bq::ProjectsReadResult::kOldLayout)
    Require(tree.NodeCount() == 0);
  CheckRoundTrip(tree);
  // Only the file's own lines and at most kMaxMissingEntries made-up ones.
  Require(tree.EntryCount() <= static_cast<int64_t>(size) + bq::kMaxMissingEntries);

  // The converter: what it writes is a current file that reads whole.
  std::string converted;
  if (bq::ConvertOldProjectsText(bytes, &converted)) {
    bq::ProjectTree convertedTree;
    Require(bq::ReadProjectsText(converted, &convertedTree) == bq::ProjectsReadResult::kLoaded);
    CheckNumbering(convertedTree);
    for (int i = 0; i < convertedTree.NodeCount(); ++i) {
      const bq::ProjectNode* node = convertedTree.NodeAt(i);
      if (node->Level() != bq::kMaskLevel)
        continue;
      Require(node->Caption() == (node->Row() == 0 ? "Filter (*.*)" : "Exclude ()"));
    }
  }

  // LoadProjects with its messages, conversion and reload, then a save.
  MemoryStorage storage;
  const std::string path = "/program/projects.txt";
  storage.files[path] = std::string(bytes);
  CountingSink sink;
  bq::ProjectTree loaded;
  bq::ProjectsFile file("/program", &loaded, &sink, &storage);
  file.LoadProjects();
  CheckNumbering(loaded);
  if (sink.endRequests > 0) {
    // A failed conversion: the file untouched, nothing loaded, no tmpfile.dat.
    Require(sink.conversionErrors == 1 && sink.updates == 1 && sink.endRequests == 1);
    Require(storage.files.size() == 1 && storage.files[path] == bytes);
    Require(loaded.NodeCount() == 0);
    return 0;
  }
  Require(sink.conversionErrors == 0 && sink.updates <= 1 && sink.readErrors <= 1);
  Require(sink.messages == sink.updates + sink.readErrors);
  if (result != bq::ProjectsReadResult::kOldLayout) {
    Require(sink.updates == 0 && loaded == tree);
    Require(sink.readErrors == (result == bq::ProjectsReadResult::kReadError ? 1 : 0));
  }
  // A close that changed nothing leaves the file as it is; a save keeps a file that
  // could not be read whole beside the new one.
  const std::string onDisk = storage.files[path];
  file.SaveChangedProjects();
  Require(storage.files.size() == 1 && storage.files[path] == onDisk);
  file.SaveProjects();
  Require(storage.files.size() == (sink.readErrors == 1 ? 2u : 1u));
  if (sink.readErrors == 1)
    Require(storage.files[path + ".bak"] == onDisk);
  bq::ProjectTree reloaded;
  bq::ProjectsFile second("/program", &reloaded, &sink, &storage);
  const int before = sink.messages;
  second.LoadProjects();
  Require(sink.messages == before && reloaded == loaded);
  return 0;
}
