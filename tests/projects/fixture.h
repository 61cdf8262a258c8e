#pragma once

#include <QTemporaryDir>

#include <string>

#include "posix/posix_file_system.h"
#include "projects/project_tree.h"
#include "projects/projects_file.h"
#include "projects_test_util.h"
#include "support/fault_file_system.h"
#include "support/recording_sink.h"

namespace bq::testing {

// A fresh ProgramDir with a ProjectsFile on the real disk, through a FaultFileSystem that
// breaks nothing until a test sets its knobs.
struct FileFixture {
  FileFixture() : FileFixture(std::string()) {}
  explicit FileFixture(std::string programDir)
      : dir(programDir.empty() ? temp.path().toStdString() : std::move(programDir)),
        fault(&posix),
        file(dir, &tree, &sink, &fault) {}

  std::string ProjectsTxt() const { return dir + "/projects.txt"; }
  std::string TmpfileDat() const { return dir + "/tmpfile.dat"; }
  void WriteProjects(std::string_view bytes) const { WriteBytes(ProjectsTxt(), bytes); }
  std::string ProjectsBytes() const { return ReadBytes(ProjectsTxt()); }

  QTemporaryDir temp;
  std::string dir;
  PosixFileSystem posix;
  FaultFileSystem fault;
  RecordingSink sink;
  ProjectTree tree;
  ProjectsFile file;
};

// The lines of a file, each ended with CR LF.
inline std::string Crlf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

inline constexpr char kHeader[] = "[Total Entries - 3.0 Beta 2]";

}  // namespace bq::testing
