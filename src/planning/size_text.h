#pragma once

#include <cstdint>
#include <string>

#include "planning/number_format.h"

namespace bq {

// The size line of the space report: `bytes` as whole Kbytes, or as whole Mbytes once
// it is more than 1,024 whole Kbytes, rounded with halves away from zero, e.g.
// "1,025 Kbytes." or "11 Mbytes.". A negative count always comes out in Kbytes.
std::string SizeText(int64_t bytes, const NumberFormat& numbers);

}  // namespace bq
