#include "planning/number_format.h"

#include <locale.h>

#include <limits>
#include <vector>

namespace bq {

NumberFormat::NumberFormat(std::string thousandsSeparator, std::string decimalPoint,
                           std::string grouping)
    : thousandsSeparator_(std::move(thousandsSeparator)),
      decimalPoint_(std::move(decimalPoint)),
      grouping_(std::move(grouping)) {}

NumberFormat NumberFormat::FromUserLocale() {
  // A locale object of our own, made current for this thread only, so that reading the
  // user's conventions never changes what the rest of the process formats with.
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0))
    return NumberFormat("", ".", "");
  const locale_t previous = uselocale(user);
  const lconv* conventions = localeconv();
  NumberFormat format(conventions->thousands_sep, conventions->decimal_point,
                      conventions->grouping);
  uselocale(previous);
  freelocale(user);
  return format;
}

std::string NumberFormat::Integer(int64_t value) const {
  // Unsigned negation so that the most negative value has a magnitude too.
  const uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const std::string digits = std::to_string(magnitude);

  std::vector<size_t> cuts;  // digit positions that a separator precedes, right to left
  if (!thousandsSeparator_.empty()) {
    size_t end = digits.size();
    int size = 0;
    for (size_t g = 0;; ++g) {
      if (g < grouping_.size()) {
        const char raw = grouping_[g];
        if (raw == std::numeric_limits<char>::max())
          break;
        size = static_cast<signed char>(raw);
      }
      if (size <= 0 || end <= static_cast<size_t>(size))
        break;
      end -= static_cast<size_t>(size);
      cuts.push_back(end);
    }
  }

  std::string text = value < 0 ? "-" : "";
  size_t from = 0;
  for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
    text.append(digits, from, *cut - from);
    text += thousandsSeparator_;
    from = *cut;
  }
  text.append(digits, from, std::string::npos);
  return text;
}

}  // namespace bq
