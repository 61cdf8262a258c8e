/*
 * Lets tests write a project tree as lines of level digit, space and caption, read it back in the
 * same form, and look at raw files on disk. BuildTree stops at the first bad line and leaves the
 * nodes already appended in the tree.
 */
#include "projects_test_util.h"

#include <QDir>

#include <sys/stat.h>
#include <fstream>
#include <iterator>

namespace bq::testing {

bool BuildTree(const TreeLines& lines, ProjectTree* tree) {
  ProjectNode* last[3] = {nullptr, nullptr, nullptr};
  for (const QByteArray& line : lines) {
    if (line.size() < 2 || line[1] != ' ' || line[0] < '0' || line[0] > '2')
      return false;
    int level = line[0] - '0';
    ProjectNode* parent = level == 0 ? nullptr : last[level - 1];
    if (level > 0 && parent == nullptr)
      return false;
    ProjectNode* node = tree->Append(parent, line.mid(2).toStdString());
    if (node == nullptr)
      return false;
    last[level] = node;
    // Forgets deeper parents from the previous branch: after "0 A", "1 B", "0 C", a line "2 D" is
    // refused instead of landing under B.
    for (int deeper = level + 1; deeper < 3; ++deeper)
      last[deeper] = nullptr;
  }
  return true;
}

TreeLines Dump(const ProjectTree& tree) {
  TreeLines lines;
  for (int i = 0; i < tree.NodeCount(); ++i) {
    const ProjectNode* node = tree.NodeAt(i);
    lines.append(QByteArray::number(node->Level()) + ' ' + B(node->Caption()));
  }
  return lines;
}

std::string ReadBytes(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  // Tells an empty file from one that can't be opened, as both return "".
  if (exists != nullptr)
    *exists = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) {
  struct stat info;
  // lstat doesn't follow links, so a dangling symlink still counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

QStringList DirEntries(const std::string& dir) {
  // Hidden and System also list dot files and broken links.
  return QDir(QString::fromStdString(dir))
      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace bq::testing
