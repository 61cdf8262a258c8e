#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/message_sink.h"
#include "projects/project_tree.h"

namespace bq {

// The text of projects.txt, apart from the disk: pure functions on
// bytes, used by ProjectsFile and fed arbitrary bytes by the fuzz target.

inline constexpr char kProjectsHeader[] = "[Total Entries - 3.0 Beta 2]";
inline constexpr char kLineEnd[] = "\r\n";
// ExtractMaskText's failure value: not a mask text.
inline constexpr char kLortMaskText[] = "LORT";

// A file that ends early reads as if the missing lines were empty and the missing
// counts 0, which appends empty entries until the entry count is reached. At most
// this many entries (projects plus pairs) are made up that way; a count that would
// need more is treated as a damaged file (a read failure), so that a count such as
// 999999999 costs neither memory nor time.
inline constexpr int64_t kMaxMissingEntries = 1000;

// Splits the bytes of the file into lines: a line ends at a CR, and one LF directly
// after it is skipped; a byte 0x1A ends the file. A lone LF is part of the line,
// except in a file that holds no CR at all, where every LF ends a line (two in a row
// make an empty line).
// `bytes` must outlive the reader.
class ProjectsLineReader {
 public:
  explicit ProjectsLineReader(std::string_view bytes);
  // No line is left: every further line is missing.
  bool AtEnd() const { return position_ >= bytes_.size(); }
  // The next line without its terminator; "" once AtEnd().
  std::string_view ReadLine();

 private:
  std::string_view bytes_;  // cut at the first 0x1A
  char terminator_ = '\r';
  size_t position_ = 0;
};

// The number on a count line: optional spaces or tabs, an optional sign, decimal
// digits in the range of a 32-bit integer, then the end of the line or a space or tab
// after which the rest is skipped. nullopt when the line holds no such number.
std::optional<int64_t> ParseCountLine(std::string_view line);

enum class ProjectsReadResult {
  kLoaded,     // the whole file as the count says
  kOldLayout,  // the first line is not kProjectsHeader; the tree is untouched
  kReadError,  // a count is not a number, or too much is missing; the nodes read stay
};

// The reading part of LoadProjects, after the file is read: checks the header, then
// appends what `bytes` holds to `tree`.
ProjectsReadResult ReadProjectsText(std::string_view bytes, ProjectTree* tree);

// The rewriting part of ConvertOldProjectsFile: the current-layout text of an old-layout
// file (whose first line is dropped unread). False when a count of the old file is
// not a number or too much is missing; *converted is then incomplete.
bool ConvertOldProjectsText(std::string_view oldBytes, std::string* converted);

// The mask text of a Filter or Exclude caption: what follows the first "(" without
// the caption's last character. Without a "(" shows kIncorrectFilterMessage and
// returns kLortMaskText.
std::string ExtractMaskText(std::string_view caption, MessageSink& sink);

// What SaveProjects writes: the whole text of the file, CR LF after every line.
// A CR or 0x1A inside a caption would end its line early when read back and shift
// every later line, so each such byte is written as "?". Shows kIncorrectFilterMessage
// once per mask caption without "(".
std::string FormatProjectsText(const ProjectTree& tree, MessageSink& sink);

}  // namespace bq
