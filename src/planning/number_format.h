#pragma once

#include <cstdint>
#include <string>

namespace bq {

// How numbers are written for the user: the thousands separator, the decimal point and
// the digit grouping of a locale, fixed when the object is made. The separators are byte
// strings, so a locale whose separator is a multi-byte character keeps it whole.
// Immutable; one instance may be read from every thread.
class NumberFormat {
 public:
  // `grouping` follows the C library's lconv::grouping: group sizes from the right,
  // the last one repeating, a CHAR_MAX or non-positive size ending the grouping.
  NumberFormat(std::string thousandsSeparator, std::string decimalPoint, std::string grouping);

  // The numeric conventions the user chose in the environment (LC_ALL, LC_NUMERIC,
  // LANG). Leaves the process locale alone. An unknown or broken locale gives the C
  // conventions: no separator and ".".
  static NumberFormat FromUserLocale();

  // Decimal digits of `value`, grouped, with a leading "-" when it is negative.
  std::string Integer(int64_t value) const;
  const std::string& DecimalPoint() const { return decimalPoint_; }

 private:
  std::string thousandsSeparator_;
  std::string decimalPoint_;
  std::string grouping_;
};

}  // namespace bq
