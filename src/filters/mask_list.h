#pragma once

#include <string_view>

#include "filters/filter_rec.h"

namespace bq {

inline constexpr char kTooManyStarsMessage[] = "Only 10 * in each wildcard";

struct MaskConversion {
  MaskList Masks;
  // The 11th "*" of a mask cut the conversion short; the caller shows
  // kTooManyStarsMessage once and goes on with Masks.
  bool TooManyStars = false;
};

// Turns an include or exclude text such as "*.exe;*.doc;test*.txt" into its masks.
MaskConversion ConvertFilterMasks(std::string_view text);

// True when `lowerName` (already lower-cased) matches the one mask.
bool MatchFilterRec(const FilterRec& rec, std::string_view lowerName);

// True when the file passes: some include mask matches and no exclude mask does.
// Lower-cases `name` itself (ASCII only); allocates nothing for names up to 255 bytes.
bool CheckFileWithFilters(std::string_view name, const MaskList& includeMasks,
                          const MaskList& excludeMasks);

}  // namespace bq
