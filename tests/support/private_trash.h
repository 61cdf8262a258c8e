#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace bq::testing {

// The environment for a child that runs a copy: what it replaces or deletes goes to a
// trash below `dir`, never to the trash of whoever runs the tests.
inline QProcessEnvironment WithTrashIn(
    const QString& dir, QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
  env.insert("XDG_DATA_HOME", dir + "/data");
  return env;
}

// What the trash `trash` holds: each kept file's original path below `root` with its
// bytes, sorted, whatever the names it was kept under (which depend on what came first).
inline QStringList TrashHeld(const std::string& trash, const std::string& root) {
  auto contents = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  QStringList held;
  if (!std::filesystem::exists(trash + "/info"))
    return held;
  for (const auto& entry : std::filesystem::directory_iterator(trash + "/info")) {
    const std::string info = contents(entry.path());
    const size_t at = info.find("\nPath=") + 7 + root.size();
    held << QString::fromStdString(info.substr(at, info.find('\n', at) - at) + " " +
                                   contents(trash + "/files/" + entry.path().stem().string()));
  }
  held.sort();
  return held;
}

}  // namespace bq::testing
