// libFuzzer target for the wildcard masks. Built and run by scripts/fuzz.sh. The input
// is split at its first two NUL bytes into an include text, an exclude text and a file
// name; beyond "no crash, no leak, no hang" it checks what the masks promise and traps
// when a promise is broken.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "filters/mask_list.h"

namespace {

void Require(bool promise) {
  if (!promise)
    __builtin_trap();
}

std::string_view NextPart(std::string_view& rest) {
  const size_t nul = rest.find('\0');
  const std::string_view part = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  return part;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The shape every converted text has, whatever it held.
void CheckShape(std::string_view text, const bq::MaskConversion& conversion) {
  Require(!conversion.Masks.empty());
  for (const bq::FilterRec& rec : conversion.Masks) {
    Require(rec.MiddleCount >= 0 && rec.MiddleCount <= 10);
    Require(rec.Middle[10].empty());
  }
  // A mask with eleven "*" cuts the text short there; otherwise each ";" adds a mask.
  bool cut = false;
  size_t stars = 0, masks = 1;
  for (char c : text) {
    if (c == ';') {
      stars = 0;
      ++masks;
    } else if (c == '*' && ++stars == 11) {
      cut = true;
      break;
    }
  }
  Require(conversion.TooManyStars == cut);
  Require(conversion.Masks.size() == masks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view includeText = NextPart(rest);
  const std::string_view excludeText = NextPart(rest);
  const std::string_view name = rest;

  const bq::MaskConversion include = bq::ConvertFilterMasks(includeText);
  const bq::MaskConversion exclude = bq::ConvertFilterMasks(excludeText);
  CheckShape(includeText, include);
  CheckShape(excludeText, exclude);

  const bool passes = bq::CheckFileWithFilters(name, include.Masks, exclude.Masks);
  // Matching ignores ASCII case in the name and in the masks.
  Require(bq::CheckFileWithFilters(Upper(name), include.Masks, exclude.Masks) == passes);
  const bq::MaskConversion upperInclude = bq::ConvertFilterMasks(Upper(includeText));
  const bq::MaskConversion upperExclude = bq::ConvertFilterMasks(Upper(excludeText));
  Require(bq::CheckFileWithFilters(name, upperInclude.Masks, upperExclude.Masks) == passes);

  // An empty include text takes every name, and so does an include of the name itself
  // when the name holds no wildcard or separator.
  const bq::MaskList everything = bq::ConvertFilterMasks("").Masks;
  const bq::MaskList nothingExcluded = bq::ConvertFilterMasks("").Masks;
  Require(bq::CheckFileWithFilters(name, everything, nothingExcluded));
  if (name.find_first_of("*;") == std::string_view::npos) {
    Require(bq::CheckFileWithFilters(name, bq::ConvertFilterMasks(name).Masks, nothingExcluded));
  }

  // The include masks are alternatives: a name passes the list when it passes one of them.
  if (!include.TooManyStars && includeText.find(';') != std::string_view::npos) {
    bool anyPasses = false;
    std::string_view texts = includeText;
    for (;;) {
      const size_t semicolon = texts.find(';');
      const bq::MaskList one = bq::ConvertFilterMasks(texts.substr(0, semicolon)).Masks;
      anyPasses = anyPasses || bq::CheckFileWithFilters(name, one, exclude.Masks);
      if (semicolon == std::string_view::npos)
        break;
      texts.remove_prefix(semicolon + 1);
    }
    Require(anyPasses == passes);
  }
  return 0;
}
