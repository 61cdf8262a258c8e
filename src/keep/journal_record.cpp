/*
 * Turns journal records into tab-separated text and back. On the way out a body gains a checksum
 * and a line break; on the way in Unseal checks and strips the checksum, Fields splits the body,
 * and Number and ReadFacts turn the pieces into values. Unsealed bodies and split fields are
 * views, so the text they came from must outlive them.
 */
#include "keep/journal_record.h"

#include <array>

namespace bq::journal_record {
namespace {

// Each entry is eight bitwise steps worked out ahead for one byte value, so Crc32 needs one lookup
// per byte.
constexpr std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = CrcTable();

uint32_t Crc32(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (const char byte : bytes)
    c = kCrcTable[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

constexpr size_t kSealSize = 10;  // tab, "#", eight hex digits

void AppendHex(uint32_t value, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  // The highest four bits go first and leading zeros stay: 0x1a gives "0000001a", the fixed width
  // Unseal cuts by.
  for (int shift = 28; shift >= 0; shift -= 4)
    out->push_back(kHex[(value >> shift) & 15]);
}

}  // namespace

std::string Sealed(std::string_view body) {
  std::string record;
  record.reserve(body.size() + kSealSize + 1);
  record.append(body);
  record.append("\t#");
  AppendHex(Crc32(body), &record);
  record.push_back('\n');
  return record;
}

bool Unseal(std::string_view line, std::string_view* body) {
  if (line.size() < kSealSize || line.substr(line.size() - kSealSize, 2) != "\t#")
    return false;
  std::string expected;
  const std::string_view candidate = line.substr(0, line.size() - kSealSize);
  AppendHex(Crc32(candidate), &expected);
  // Compared as text, so upper-case digits do not match; *body stays untouched on failure.
  if (line.substr(line.size() - 8) != expected)
    return false;
  *body = candidate;
  return true;
}

// The order must stay that of ReadFacts, which goes by position.
std::string Facts(const FileFacts& facts) {
  return std::to_string(static_cast<int>(facts.kind)) + '\t' + std::to_string(facts.size) + '\t' +
         std::to_string(facts.mtimeSec) + '\t' + std::to_string(facts.mtimeNsec) + '\t' +
         std::to_string(facts.mode) + '\t' + std::to_string(facts.inode) + '\t' +
         std::to_string(facts.device);
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  for (;;) {
    const size_t tab = line.find('\t', at);
    // Empty fields are kept: "a\t\tb" gives three, and an empty line gives one, so fields[0]
    // always exists.
    fields.push_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
    if (tab == std::string_view::npos)
      return fields;
    at = tab + 1;
  }
}

// Stops at the first non-digit: "-12x" gives -12, and empty text gives 0.
int64_t Number(std::string_view text) {
  int64_t value = 0;
  bool negative = !text.empty() && text[0] == '-';
  for (char c : text.substr(negative ? 1 : 0)) {
    if (c < '0' || c > '9')
      break;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

FileFacts ReadFacts(const std::vector<std::string_view>& fields, size_t from) {
  FileFacts facts;
  // With too few fields, as in an outcome "D\t5", the facts keep their defaults instead of being
  // half filled.
  if (fields.size() < from + 7)
    return facts;
  facts.kind = static_cast<EntryKind>(Number(fields[from]));
  facts.size = Number(fields[from + 1]);
  facts.mtimeSec = Number(fields[from + 2]);
  facts.mtimeNsec = static_cast<int32_t>(Number(fields[from + 3]));
  facts.mode = static_cast<uint32_t>(Number(fields[from + 4]));
  facts.inode = static_cast<uint64_t>(Number(fields[from + 5]));
  facts.device = static_cast<uint64_t>(Number(fields[from + 6]));
  return facts;
}

}  // namespace bq::journal_record
