#pragma once

#include <ctime>
#include <string>

namespace bq {

// The date and time of a log record: the short date form of the process locale
// (LC_TIME, "%x"), a space and its long time form ("%X"), in local time; the date alone
// when the local time is 00:00:00. Empty when `when` has no local time. Reads the
// process locale, so it must not race a setlocale call.
std::string FormatLogDateTime(std::time_t when);

}  // namespace bq
