#pragma once

// What the drive tests share: the real headless tools run as a user would, and a drive's
// files read back.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "support/private_trash.h"

namespace bq::testing {

// Every file below `root` with its bytes, by relative path.
inline std::map<std::string, std::string> Files(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file())
      continue;
    std::string& bytes = files[fs::relative(entry.path(), root).string()];
    // A file larger than any drive image here is told by its size alone.
    if (entry.file_size() > (uintmax_t(1) << 26)) {
      bytes = std::to_string(entry.file_size()) + " bytes";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    bytes = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

struct ToolRun {
  int exitCode = -1;  // -1 where the tool did not end by itself
  QString out;
  QString err;
};

// Runs `binary` to its end with its data and trash in `home`.
inline ToolRun RunTool(const char* binary, const QStringList& arguments, const QString& home) {
  QProcess child;
  child.setProcessEnvironment(WithTrashIn(home));
  child.start(binary, arguments);
  ToolRun run;
  if (child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit)
    run.exitCode = child.exitCode();
  run.out = QString::fromLocal8Bit(child.readAllStandardOutput());
  run.err = QString::fromLocal8Bit(child.readAllStandardError());
  return run;
}

}  // namespace bq::testing
