#include "filters/mask_list.h"

#include <array>
#include <cstddef>
#include <string>

#include "core/text.h"

namespace bq {

namespace {

// Base names are at most 255 bytes on the file systems we scan; longer ones take the slow road.
constexpr std::size_t kStackNameBytes = 255;

bool IsAnything(const std::string& part) {
  return part.size() == 1 && part[0] == '-';
}

// `from` is the 0-based index where the search for the next part starts. A part is tried only at
// the first occurrence of its first character: no back-tracking, and the next part starts one
// character after that occurrence, not after the matched text.
bool MatchLaterPart(const std::string& part, std::string_view name, std::size_t& from) {
  if (part.empty() || IsAnything(part)) {
    return true;
  }
  const std::size_t q = name.find(part[0], from);
  if (q == std::string_view::npos) {
    return false;
  }
  from = q + 1;
  return name.substr(q).starts_with(part);
}

bool MatchAny(const MaskList& masks, std::string_view lowerName) {
  for (const FilterRec& rec : masks) {
    if (MatchFilterRec(rec, lowerName)) {
      return true;
    }
  }
  return false;
}

bool Decide(std::string_view lowerName, const MaskList& includeMasks,
            const MaskList& excludeMasks) {
  if (!MatchAny(includeMasks, lowerName)) {
    return false;
  }
  // The usual exclude texts ("", "*", "*.*", "-") convert to this record; one comparison settles
  // every file instead of a walk over all exclude masks.
  if (!excludeMasks.empty() && excludeMasks.front().IsMatchEverything()) {
    return true;
  }
  return !MatchAny(excludeMasks, lowerName);
}

}  // namespace

bool MatchFilterRec(const FilterRec& rec, std::string_view lowerName) {
  std::size_t from = 0;
  if (!IsAnything(rec.Head)) {
    if (!lowerName.starts_with(rec.Head)) {
      return false;
    }
    from = rec.Head.size();
  }
  for (int i = 0; i < rec.MiddleCount; ++i) {
    if (!MatchLaterPart(rec.Middle[static_cast<std::size_t>(i)], lowerName, from)) {
      return false;
    }
  }
  return MatchLaterPart(rec.Tail, lowerName, from);
}

bool CheckFileWithFilters(std::string_view name, const MaskList& includeMasks,
                          const MaskList& excludeMasks) {
  if (name.size() <= kStackNameBytes) {
    std::array<char, kStackNameBytes> buffer;
    for (std::size_t i = 0; i < name.size(); ++i) {
      buffer[i] = AsciiLower(name[i]);
    }
    return Decide(std::string_view(buffer.data(), name.size()), includeMasks, excludeMasks);
  }
  std::string lower(name);
  for (char& c : lower) {
    c = AsciiLower(c);
  }
  return Decide(lower, includeMasks, excludeMasks);
}

}  // namespace bq
