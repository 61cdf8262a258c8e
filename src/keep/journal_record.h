#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"

namespace bq::journal_record {

// The first field of a journal's first record. Every record of a journal of the first
// kind carries a checksum (Sealed); those of the second, written before, carry none and
// still read.
inline constexpr std::string_view kMagic = "bramblequist-journal 2";
inline constexpr std::string_view kMagicUnsealed = "bramblequist-journal 1";
// The run's last record, which holds nothing a flipped byte could change unseen: it
// stays as it always was.
inline constexpr std::string_view kEnd = "E";

// `body` as one record of a journal: a tab, "#", the CRC-32 of `body` in eight hex
// digits, a line break. A record damaged anywhere no longer matches its checksum.
std::string Sealed(std::string_view body);
// The body of the sealed record `line` (without its line break) in *body; false where
// it carries no checksum or one that does not match.
bool Unseal(std::string_view line, std::string_view* body);

// The facts of a file as seven fields, and back from the seven fields at `from`.
std::string Facts(const FileFacts& facts);
FileFacts ReadFacts(const std::vector<std::string_view>& fields, size_t from);
std::vector<std::string_view> Fields(std::string_view line);
int64_t Number(std::string_view text);

}  // namespace bq::journal_record
