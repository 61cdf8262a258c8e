/*
 * Writes a copy's owner into its temporary file name and reads it back. The parser strips prefix
 * and suffix, cuts three dash-ended fields off the front and takes the remainder as the random
 * part, so writer and parser must change together. The older form yields no owner.
 */
#include "core/copy_temporary_name.h"

#include <cstdio>

namespace bq {
namespace {

constexpr std::string_view kPrefix = ".bramblequist-";
constexpr std::string_view kSuffix = ".tmp";

bool IsLowerHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  }
  return !text.empty();
}

// A decimal number without sign or leading zero, as the name writes it.
std::optional<int64_t> Decimal(std::string_view text) {
  // Eighteen digits stay below the int64_t limit of about 9.2e18, so the loop cannot overflow; "0"
  // passes, "07" does not.
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0'))
    return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Cuts the field up to the next '-' off the front of `rest`.
std::string_view Field(std::string_view* rest) {
  const size_t dash = rest->find('-');
  // With no dash left, `rest` stays whole and the empty field fails the caller's checks.
  if (dash == std::string_view::npos)
    return {};
  const std::string_view field = rest->substr(0, dash);
  rest->remove_prefix(dash + 1);
  return field;
}

bool IsLegacyName(std::string_view name) {
  return name.size() == 24 && name.starts_with(".bq-") && name.ends_with(".tmp") &&
         IsLowerHex(name.substr(4, 16));
}

}  // namespace

std::string CopyTemporaryName(const CopyTemporaryOwner& owner, uint64_t random) {
  char tail[40];
  // Three dashes, 16 hex digits and the terminating null take 20 bytes, leaving 20 for both
  // decimal numbers together.
  std::snprintf(tail, sizeof tail, "-%lld-%lld-%016llx", static_cast<long long>(owner.pid),
                static_cast<long long>(owner.start), static_cast<unsigned long long>(random));
  return std::string(kPrefix) + owner.machine + tail + std::string(kSuffix);
}

std::optional<CopyTemporaryOwner> ParseCopyTemporaryName(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix))
    return std::nullopt;
  std::string_view rest =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  const std::string_view machine = Field(&rest);
  const std::optional<int64_t> pid = Decimal(Field(&rest));
  const std::optional<int64_t> start = Decimal(Field(&rest));
  // An extra dash would stay in `rest`, where the hex test refuses it.
  if (machine.size() != 16 || !IsLowerHex(machine) || !pid || !start || rest.size() != 16 ||
      !IsLowerHex(rest)) {
    return std::nullopt;
  }
  return CopyTemporaryOwner{std::string(machine), *pid, *start};
}

bool IsCopyTemporaryName(std::string_view name) {
  return IsLegacyName(name) || ParseCopyTemporaryName(name).has_value();
}

}  // namespace bq
