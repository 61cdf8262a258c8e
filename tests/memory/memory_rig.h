#pragma once

#include <QProcess>
#include <QStringList>
#include <QtTest>

#include <filesystem>
#include <sstream>
#include <string>

#include "memory/pair_memories.h"
#include "support/copy_rig.h"
#include "support/private_trash.h"

namespace bq::testing {

// Every entry below `root`, sorted: a directory as "path/", a file as "path:size".
inline QString Tree(const std::string& root) {
  QStringList names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_directory())
      name += "/";
    else
      name += ":" + std::to_string(entry.file_size());
    names << QString::fromStdString(name);
  }
  names.sort();
  return names.join(';');
}

// What the rows `rows` leave for the next run once finished: their headers and conflicts.
inline QStringList LeftAfterFinish(const QStringList& rows) {
  QStringList left;
  for (const QString& row : rows) {
    if (row.startsWith("<<") || row.contains("|Conflict|"))
      left << row;
  }
  return left;
}

// Changes a tree between two runs: entries separated by ";", "+path:size:slot" writes a
// file (as BuildTree lays one out), "-path" removes a file, "-path/" a directory whole.
inline void Edit(const std::string& root, const std::string& edits) {
  std::stringstream entries(edits);
  std::string entry;
  while (std::getline(entries, entry, ';')) {
    if (entry.empty())
      continue;
    const std::string path = entry.substr(1);
    if (entry[0] == '-') {
      std::filesystem::remove_all(root + "/" + path);
    } else {
      std::filesystem::remove(root + "/" + path.substr(0, path.find(':')));
      BuildTree(root, path);
    }
  }
}

// A pair on real trees, run as the directory page runs a full synchronise that
// remembers: the status run with the memories, then Finish and the memories stored.
struct MemoryRig : CopyRig {
  PairMemories memories{fs, home};
  // The memories its runs use: its own, or those of another window of the same data
  // directory.
  PairMemories* use = &memories;
  bool emptySideGuarded = false;

  MemoryRig(const std::string& sourceLayout, const std::string& destinationLayout)
      : CopyRig(sourceLayout, destinationLayout) {
    // A real directory lists in an order of its own; rows in name order are comparable.
    fs.order = FaultFileSystem::Order::kByName;
  }

  void Status(bool remember = true) {
    window.activePage = Page::kDirectories;
    state.PairsList.clear();
    Prepare(SyncMethodKind::kFullSync);
    use->Forget();
    StatusRun run(fs, window, state);
    run.UpdateSizeRequired = [this] { planner.UpdateSizeRequired(); };
    if (remember)
      run.Memories = use;
    run.MutualThingsforProjectsOrSingle();
    emptySideGuarded = run.EmptySideGuarded();
  }

  void Finish() {
    engine.FinishButtonClick();
    use->AfterFinish(state.StatusList, engine.RowsDone(), state.WholeProject);
  }

  void StatusAndFinish() {
    Status();
    Finish();
  }

  QStringList RowList() const {
    QStringList rows;
    for (const std::string& row : Rows())
      rows << QString::fromStdString(row);
    return rows;
  }

  MemoryKey Key() {
    MemoryKey key;
    fs.ResolveRoot(source, &key.sourceRoot);
    fs.ResolveRoot(destination, &key.destinationRoot);
    fs.Identify(source, &key.sourceIdentity);
    fs.Identify(destination, &key.destinationIdentity);
    return key;
  }
  std::string MemoryFile() { return MemoryPath(home, Key()); }
};

// Runs the real headless tool on the rig's pair with `arguments` before the roots, its
// trash and log below the rig's own directory; its exit code, or -1 when it hung or
// crashed.
inline int RunTool(const MemoryRig& rig, const char* binary, QStringList arguments) {
  QProcess tool;
  tool.setProcessEnvironment(WithTrashIn(rig.dir.path()));
  tool.start(binary, arguments << "--log-dir" << QString::fromStdString(rig.home));
  if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit)
    return -1;
  return tool.exitCode();
}

#ifdef BQ_COPY_BINARY
inline int RememberedCopy(const MemoryRig& rig) {
  return RunTool(rig, BQ_COPY_BINARY,
                 {"--method", "full", "--remember-last-run", QString::fromStdString(rig.source),
                  QString::fromStdString(rig.destination)});
}
#endif

}  // namespace bq::testing
