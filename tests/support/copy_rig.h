#pragma once

#include <QStringList>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "copy/copy_engine.h"
#include "copy/session_log.h"
#include "core/copy_controls.h"
#include "planning/update_planner.h"
#include "support/run_fixture.h"

namespace bq::testing {

// The copy engine's rig, shared by the copy tests and the reliability tests.

// The options of the "Files layout" and Options pages as a test sets them.
class FakeControls : public FilesLayoutControls, public CopyControls {
 public:
  CopyOption option = CopyOption::kUpdateNewerOrMissing;
  bool deleteFiles = true;
  bool breakOnErrors = false;

  CopyOption CurrentCopyOption() override { return option; }
  bool DeleteFilesChecked() override { return deleteFiles; }
  std::vector<size_t> selectedRows;  // the rows of ListView1 selected now

  std::vector<size_t> SelectedStatusRows() override { return selectedRows; }
  void ReplaceStatusRows(StatusRows, std::vector<size_t>) override {}
  void RepaintLabel3() override {}
  bool BreakOnAutomateErrorsChecked() override { return breakOnErrors; }
  std::string SelectedTreeItemText() override { return "Item 3"; }
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives every file of a side its own mode bits and a sub-second part of its time, so that
// a copy that drops either is seen; the even second that the comparison reads stays.
inline void Stamp(const std::string& root, mode_t mode, long nsec) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_symlink() || !entry.is_regular_file())
      continue;
    struct stat st {};
    stat(entry.path().c_str(), &st);
    const struct timespec times[2] = {{st.st_mtim.tv_sec, nsec}, {st.st_mtim.tv_sec, nsec}};
    utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
    chmod(entry.path().c_str(), mode);
  }
}

// Every entry below `root`, relative, directories ending in "/" (links are entries,
// never entered), sorted.
inline QStringList Listing(const std::string& root) {
  QStringList names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_directory() && !entry.is_symlink())
      name += "/";
    names << QString::fromStdString(name);
  }
  names.sort();
  return names;
}

inline QStringList Sorted(QStringList lines) {
  lines.sort();
  return lines;
}

// A pair on real temporary trees after a status run, with the copy engine behind it and
// the session log in a program directory of its own.
struct CopyRig : RunFixture {
  std::string home = dir.path().toStdString() + "/home";
  FakeControls controls;
  UpdatePlanner planner{state, window, controls, fs, NumberFormat("", ".", "")};
  SessionLog log{home, fs, window, state};
  CopyEngine engine{state, window, controls, controls, planner.Plan(), fs, log};

  CopyRig(const std::string& sourceLayout, const std::string& destinationLayout)
      : RunFixture(sourceLayout, destinationLayout) {
    std::filesystem::create_directories(home);
    Stamp(source, 0640, 111111111);
    Stamp(destination, 0604, 222222222);
  }

  std::string LogText() const { return ReadAll(home + "/log.txt"); }

  // The lines of the log without empty lines, separators and the date itself, with the
  // two roots shown as SRC and DST.
  QStringList Log() const {
    QStringList lines;
    QString text = QString::fromStdString(LogText());
    text.replace(QString::fromStdString(source), "SRC");
    text.replace(QString::fromStdString(destination), "DST");
    for (const QString& line : text.split("\r\n")) {
      if (line.isEmpty() || line.startsWith("---"))
        continue;
      lines << (line.contains("ession date: ") ? line.section(':', 0, 0) : line);
    }
    return lines;
  }

  // Every "Copied : " line names a target that is now the source's twin: bytes, mode
  // bits and modification time to the nanosecond.
  void VerifyCopiedFiles() const {
    std::string text = LogText();
    size_t at = 0;
    while ((at = text.find("Copied : ", at)) != std::string::npos) {
      const size_t end = text.find("\r\n", at);
      const std::string line = text.substr(at + 9, end - at - 9);
      at = end;
      const size_t arrow = line.find(" => ");
      const std::string from = line.substr(0, arrow), to = line.substr(arrow + 4);
      struct stat a {
      }, b{};
      QCOMPARE(stat(from.c_str(), &a), 0);
      QCOMPARE(stat(to.c_str(), &b), 0);
      QCOMPARE(ReadAll(to), ReadAll(from));
      QCOMPARE(b.st_mode & 07777, a.st_mode & 07777);
      QCOMPARE(b.st_mtim.tv_sec, a.st_mtim.tv_sec);
      QCOMPARE(b.st_mtim.tv_nsec, a.st_mtim.tv_nsec);
    }
  }

  // No temporary file of a copy is left on either side.
  void VerifyNoTemporaries() const {
    for (const std::string& root : {source, destination}) {
      for (const QString& name : Listing(root))
        QVERIFY2(!name.contains(".bq-") && !name.contains(".bramblequist-"), qPrintable(name));
    }
  }
};

}  // namespace bq::testing
