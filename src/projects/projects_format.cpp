#include "projects/projects_format.h"

#include <algorithm>

#include "projects/projects_messages.h"

namespace bq {

namespace {

constexpr char kEndOfFileByte = '\x1a';

void AppendLine(std::string* out, std::string_view line) {
  out->append(line);
  out->append(kLineEnd);
}

// A count line; a missing one reads as 0.
std::optional<int64_t> ReadCount(ProjectsLineReader& in) {
  if (in.AtEnd())
    return 0;
  return ParseCountLine(in.ReadLine());
}

// Once the file has ended, everything still to be read is made up: `pairsLeft` empty
// pairs of the current project, then empty projects until `runningIndex` (the entry
// index after those pairs and their project) reaches `entryCount`.
bool MissingPartFits(int64_t pairsLeft, int64_t runningIndex, int64_t entryCount) {
  int64_t projectsLeft = std::max<int64_t>(0, entryCount - runningIndex);
  return pairsLeft + projectsLeft <= kMaxMissingEntries;
}

}  // namespace

ProjectsLineReader::ProjectsLineReader(std::string_view bytes) : bytes_(bytes) {
  size_t end = bytes_.find(kEndOfFileByte);
  if (end != std::string_view::npos)
    bytes_ = bytes_.substr(0, end);
  // A file without a single CR was written with LF line ends (a Linux editor, a
  // checkout); read by the CR rule it would be one line, and its conversion would
  // replace every project the user had with an empty list.
  if (bytes_.find('\r') == std::string_view::npos)
    terminator_ = '\n';
}

std::string_view ProjectsLineReader::ReadLine() {
  if (AtEnd())
    return {};
  size_t end = bytes_.find(terminator_, position_);
  if (end == std::string_view::npos)
    end = bytes_.size();
  std::string_view line = bytes_.substr(position_, end - position_);
  position_ = end + 1;
  // Only a CR takes an LF with it: in a file of LF line ends a second LF in a row is
  // an empty line of its own (an empty exclude text, an empty name).
  if (terminator_ == '\r' && position_ < bytes_.size() && bytes_[position_] == '\n')
    ++position_;
  return line;
}

std::optional<int64_t> ParseCountLine(std::string_view line) {
  size_t i = 0;
  auto blank = [&line](size_t at) { return line[at] == ' ' || line[at] == '\t'; };
  while (i < line.size() && blank(i))
    ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-'))
    negative = line[i++] == '-';
  const size_t firstDigit = i;
  int64_t value = 0;
  constexpr int64_t kLimit = int64_t{1} << 31;  // |INT32_MIN|
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    value = value * 10 + (line[i] - '0');
    if (value > kLimit)
      return std::nullopt;
    ++i;
  }
  if (i == firstDigit)
    return std::nullopt;
  if (i < line.size() && !blank(i))
    return std::nullopt;
  if (!negative && value == kLimit)
    return std::nullopt;
  return negative ? -value : value;
}

ProjectsReadResult ReadProjectsText(std::string_view bytes, ProjectTree* tree) {
  ProjectsLineReader in(bytes);
  if (in.AtEnd() || in.ReadLine() != kProjectsHeader)
    return ProjectsReadResult::kOldLayout;
  std::optional<int64_t> entryCount = ReadCount(in);
  if (!entryCount)
    return ProjectsReadResult::kReadError;
  int64_t i = 0;
  while (i < *entryCount) {
    if (in.AtEnd() && !MissingPartFits(0, i, *entryCount))
      return ProjectsReadResult::kReadError;
    ProjectNode* project = tree->AppendProject(std::string(in.ReadLine()));
    std::optional<int64_t> pairCount = ReadCount(in);
    if (!pairCount)
      return ProjectsReadResult::kReadError;
    for (int64_t k = 0; k < *pairCount; ++k) {
      if (in.AtEnd() && !MissingPartFits(*pairCount - k, i + (*pairCount - k) + 1, *entryCount)) {
        return ProjectsReadResult::kReadError;
      }
      std::string pair(in.ReadLine());
      std::string_view include = in.ReadLine();
      std::string_view exclude = in.ReadLine();
      tree->AppendPair(project, std::move(pair), include, exclude);
      ++i;
    }
    ++i;
  }
  return ProjectsReadResult::kLoaded;
}

bool ConvertOldProjectsText(std::string_view oldBytes, std::string* converted) {
  converted->clear();
  ProjectsLineReader in(oldBytes);
  in.ReadLine();
  AppendLine(converted, kProjectsHeader);
  std::optional<int64_t> entryCount = ReadCount(in);
  if (!entryCount)
    return false;
  AppendLine(converted, std::to_string(*entryCount));
  int64_t i = 0;
  while (i < *entryCount) {
    if (in.AtEnd() && !MissingPartFits(0, i, *entryCount))
      return false;
    AppendLine(converted, in.ReadLine());
    ++i;
    std::optional<int64_t> pairCount = ReadCount(in);
    if (!pairCount)
      return false;
    AppendLine(converted, std::to_string(*pairCount));
    for (int64_t k = 0; k < *pairCount; ++k) {
      if (in.AtEnd() && !MissingPartFits(*pairCount - k, i + (*pairCount - k), *entryCount)) {
        return false;
      }
      AppendLine(converted, in.ReadLine());
      AppendLine(converted, "*.*");
      AppendLine(converted, "");
      ++i;
    }
  }
  return true;
}

std::string ExtractMaskText(std::string_view caption, MessageSink& sink) {
  size_t open = caption.find('(');
  if (open == std::string_view::npos) {
    sink.ShowMessage(kIncorrectFilterMessage);
    return kLortMaskText;
  }
  // Everything after the "(" except the caption's last character, whatever it is.
  size_t first = open + 1;
  if (first + 1 >= caption.size())
    return std::string();
  return std::string(caption.substr(first, caption.size() - 1 - first));
}

namespace {

void AppendStoredLine(std::string* out, std::string_view text) {
  size_t start = out->size();
  out->append(text);
  std::replace_if(
      out->begin() + static_cast<std::ptrdiff_t>(start), out->end(),
      [](char c) { return c == '\r' || c == kEndOfFileByte; }, '?');
  out->append(kLineEnd);
}

}  // namespace

std::string FormatProjectsText(const ProjectTree& tree, MessageSink& sink) {
  std::string text;
  AppendLine(&text, kProjectsHeader);
  AppendLine(&text, std::to_string(tree.EntryCount()));
  for (int p = 0; p < tree.ProjectCount(); ++p) {
    const ProjectNode* project = tree.Project(p);
    AppendStoredLine(&text, project->Caption());
    AppendLine(&text, std::to_string(project->ChildCount()));
    for (int k = 0; k < project->ChildCount(); ++k) {
      const ProjectNode* pair = project->Child(k);
      AppendStoredLine(&text, pair->Caption());
      for (int m = 0; m < pair->ChildCount(); ++m) {
        AppendStoredLine(&text, ExtractMaskText(pair->Child(m)->Caption(), sink));
      }
    }
  }
  return text;
}

}  // namespace bq
