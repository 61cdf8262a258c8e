#include "copy/log_date.h"

#include <vector>

namespace bq {
namespace {

std::string FormatTm(const char* format, const std::tm& local) {
  // strftime gives 0 both for a buffer too small and for an empty result, so grow a few
  // times and then settle for empty.
  for (size_t size = 64; size <= 4096; size *= 4) {
    std::vector<char> buffer(size);
    const size_t length = std::strftime(buffer.data(), buffer.size(), format, &local);
    if (length > 0) {
      return std::string(buffer.data(), length);
    }
  }
  return std::string();
}

}  // namespace

bool SystemLocalTime(std::time_t when, std::tm& local) {
  return ::localtime_r(&when, &local) != nullptr;
}

std::string FormatLogDateTime(std::time_t when, const LocalTimeOf& localTime) {
  std::tm local{};
  if (!localTime(when, local)) {
    return std::string();
  }
  std::string text = FormatTm("%x", local);
  if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0) {
    text += ' ';
    text += FormatTm("%X", local);
  }
  return text;
}

}  // namespace bq
