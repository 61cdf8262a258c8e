#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <string>
#include <string_view>

#include "projects/project_tree.h"

namespace bq::testing {

// A tree written as one line per node in pre-order: its level, a space, its caption
// ("0 Work", "1 /a <=> /b", "2 Filter (*)"). Tables hold trees in this form because
// QByteArray keeps every byte and prints readably when a comparison fails.
using TreeLines = QList<QByteArray>;

// Appends the nodes of `lines` to `tree`; false when a line's level does not fit.
bool BuildTree(const TreeLines& lines, ProjectTree* tree);
TreeLines Dump(const ProjectTree& tree);

// Bytes with embedded NULs and control bytes kept.
inline QByteArray B(std::string_view bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
inline std::string S(const QByteArray& bytes) {
  return bytes.toStdString();
}

// The file's bytes; `exists` false when it cannot be opened.
std::string ReadBytes(const std::string& path, bool* exists = nullptr);
void WriteBytes(const std::string& path, std::string_view bytes);
bool Exists(const std::string& path);
// The names in `dir`, sorted.
QStringList DirEntries(const std::string& dir);

}  // namespace bq::testing
