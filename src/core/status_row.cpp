/*
 * Translates status words to their display text and back by scanning one shared table, so both
 * directions agree as long as each word and each text occurs once in it.
 */
#include "core/status_row.h"

#include <array>

namespace bq {
namespace {

// kNone has no entry: its text is empty, and unknown text maps back to it.
constexpr std::array<std::pair<StatusWord, std::string_view>, 11> kWords{{
    {StatusWord::kMissing, "Missing"},
    {StatusWord::kMissingToDest, "Missing ->"},
    {StatusWord::kMissingToSource, "<- Missing"},
    {StatusWord::kNewer, "Newer"},
    {StatusWord::kOlder, "Older"},
    {StatusWord::kNeedUpdatingToDest, "Need updating ->"},
    {StatusWord::kNeedUpdatingToSource, "<- Need updating"},
    {StatusWord::kToDelete, "To delete"},
    {StatusWord::kToDeleteOnDest, "To delete ->"},
    {StatusWord::kToDeleteOnSource, "<- To delete"},
    {StatusWord::kConflict, "Conflict"},
}};

}  // namespace

std::string_view StatusWordText(StatusWord word) {
  for (const auto& [w, text] : kWords) {
    if (w == word)
      return text;
  }
  return {};
}

StatusWord StatusWordFromText(std::string_view text) {
  for (const auto& [w, t] : kWords) {
    if (t == text)
      return w;
  }
  return StatusWord::kNone;
}

}  // namespace bq
