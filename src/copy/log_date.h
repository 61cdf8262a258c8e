#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace bq {

// Turns a moment into the broken-down local time; false where it has none. The zone is a
// setting of the process (TZ), so a caller that needs a fixed zone passes its own.
using LocalTimeOf = std::function<bool(std::time_t, std::tm&)>;

// The zone of the process, read by the C library (localtime_r).
bool SystemLocalTime(std::time_t when, std::tm& local);

// The date and time of a log record: the short date form of the process locale
// (LC_TIME, "%x"), a space and its long time form ("%X"), in local time (as `localTime` gives it);
// the date alone when the local time is 00:00:00. Empty when `when` has no local time. Reads the
// process locale, so it must not race a setlocale call.
std::string FormatLogDateTime(std::time_t when, const LocalTimeOf& localTime = SystemLocalTime);

}  // namespace bq
