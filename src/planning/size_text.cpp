/*
 * Writes a byte count as a rounded number of Kbytes or Mbytes, grouped by the given NumberFormat.
 */
#include "planning/size_text.h"

namespace bq {
namespace {

// Integer arithmetic keeps every 64-bit count exact, which a double would not.
int64_t RoundedQuotient(int64_t value, int64_t divisor) {
  const uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const uint64_t unit = static_cast<uint64_t>(divisor);
  uint64_t quotient = magnitude / unit;
  // 1,536 bytes leave 512 over one Kbyte; doubled, that reaches 1,024, so the result is 2.
  if ((magnitude % unit) * 2 >= unit)
    ++quotient;
  return value < 0 ? -static_cast<int64_t>(quotient) : static_cast<int64_t>(quotient);
}

}  // namespace

std::string SizeText(int64_t bytes, const NumberFormat& numbers) {
  constexpr int64_t kKilo = 1024;
  constexpr int64_t kMega = 1024 * 1024;
  // The division truncates: 1,049,599 bytes still read "1,025 Kbytes.", one more gives "1
  // Mbytes.".
  if (bytes / kKilo > kKilo)
    return numbers.Integer(RoundedQuotient(bytes, kMega)) + " Mbytes.";
  return numbers.Integer(RoundedQuotient(bytes, kKilo)) + " Kbytes.";
}

}  // namespace bq
