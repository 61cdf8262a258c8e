#include "filters/mask_list.h"

#include <cstddef>
#include <string>
#include <utility>

#include "core/text.h"

namespace bq {

namespace {

constexpr char kAnything = '-';
constexpr int kMaxStoredMiddles = 10;

// assign(count, char) rather than operator=(const char*): GCC 12 at -O2 reports a false
// -Wrestrict on the latter.
void SetAnything(std::string& part) {
  part.assign(1, kAnything);
}

void SetTail(FilterRec& rec, std::string& segment) {
  if (segment.empty()) {
    SetAnything(rec.Tail);
  } else {
    rec.Tail = std::move(segment);
  }
}

FilterRec MatchEverythingRec() {
  FilterRec rec;
  SetAnything(rec.Head);
  SetAnything(rec.Middle[0]);
  SetAnything(rec.Tail);
  rec.MiddleCount = 0;
  return rec;
}

// The mask being built while the text is walked.
struct OpenRecord {
  FilterRec Rec;
  std::string Segment;
  int StarCount = 0;
  int StoredMiddles = 0;
};

// `end` is the 1-based position in the whole text where the mask stops (its ";", the cutting
// "*", or one past the last character).
void CloseRecord(OpenRecord& open, std::string_view text, std::size_t end, MaskList& out) {
  FilterRec& rec = open.Rec;
  if (open.StarCount == 0) {
    rec.Head = std::move(open.Segment);
    rec.MiddleCount = 0;
    SetAnything(rec.Middle[0]);
    SetAnything(rec.Tail);
  } else if (open.StarCount == 1) {
    rec.MiddleCount = 0;
    SetAnything(rec.Middle[0]);
    SetTail(rec, open.Segment);
  } else {
    rec.MiddleCount = static_cast<int8_t>(open.StoredMiddles);
    SetTail(rec, open.Segment);
    // A mask ending in "*.*" must not demand a dot: "abc*.*" also takes "abc".
    if (end >= 4 && text.substr(end - 4, 3) == "*.*") {
      SetAnything(rec.Middle[rec.MiddleCount - 1]);
    }
  }
  out.push_back(std::move(rec));
  open = OpenRecord{};
}

}  // namespace

bool FilterRec::IsMatchEverything() const {
  return Head == "-" && Middle[0] == "-" && Tail == "-";
}

MaskConversion ConvertFilterMasks(std::string_view text) {
  MaskConversion result;
  if (text.empty()) {
    result.Masks.push_back(MatchEverythingRec());
    return result;
  }

  OpenRecord open;
  std::size_t end = text.size() + 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t p = i + 1;
    const char c = text[i];
    if (c == '*') {
      if (p == 1) {
        // Only the text's very first mask gets the marker; a later mask that starts with "*"
        // keeps an empty Head, which matches every name just as well.
        SetAnything(open.Rec.Head);
        ++open.StarCount;
      } else if (open.StarCount == 0) {
        open.Rec.Head = std::move(open.Segment);
        open.Segment.clear();
        ++open.StarCount;
      } else {
        open.Rec.Middle[open.StoredMiddles] = std::move(open.Segment);
        open.Segment.clear();
        ++open.StoredMiddles;
        if (open.StoredMiddles == kMaxStoredMiddles) {
          result.TooManyStars = true;
          end = p;
          break;
        }
        ++open.StarCount;
      }
    } else if (c == ';') {
      CloseRecord(open, text, p, result.Masks);
    } else {
      open.Segment.push_back(AsciiLower(c));
    }
  }
  CloseRecord(open, text, end, result.Masks);
  return result;
}

}  // namespace bq
