/*
 * Turns the records of a pair into one compact string of bytes and back. The encoder appends each
 * record to its body as it comes; finishing puts the magic, the key and the count before the body
 * and a checksum after it. Decoding compares the checksum first, then reads the fields in the
 * order they were written. Each path leans on the one before it, so records can only be read from
 * the first onwards, and a change to what is written needs the same change in the reads.
 */
#include "memory/memory_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace bq {
namespace {

// The form before the file systems and exact times were recorded ends in '1': still
// read, never trusted.
constexpr char kMagic[8] = {'B', 'Q', 'M', 'E', 'M', 'O', 'R', '2'};
// As long as the current magic, so the fields after it start at the same offset in both forms.
constexpr char kMagicWithoutVolumes[8] = {'B', 'Q', 'M', 'E', 'M', 'O', 'R', '1'};
// Bits of a record's first byte. A set bit says that the destination's own value is stored; a
// clear one that it equals the source's.
constexpr uint8_t kOtherDestinationPath = 1;
constexpr uint8_t kOtherDestinationSize = 2;
constexpr uint8_t kOtherDestinationTime = 4;
constexpr uint8_t kOtherDestinationFraction = 8;

// A varint holds seven bits a byte: nine bytes carry 63 bits, and a full 64-bit value needs a
// tenth.
constexpr size_t kMostVarint = 10;

// Lowest seven bits first, with the high bit set on each byte but the last: 300 becomes 0xAC 0x02.
// The caller provides room for kMostVarint bytes and goes on from the returned end.
char* PutVarint(char* out, uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<char>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

void PutVarint(std::string& out, uint64_t value) {
  char bytes[kMostVarint];
  out.append(bytes, PutVarint(bytes, value));
}

// How many leading bytes two paths share, compared a word at a time: neighbouring paths
// of a tree share most of theirs.
size_t SharedLength(std::string_view a, std::string_view b) {
  const size_t most = std::min(a.size(), b.size());
  size_t shared = 0;
  for (; shared + 8 <= most; shared += 8) {
    // Copied out with memcpy because a path's bytes need not be aligned for a 64-bit read.
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a.data() + shared, 8);
    std::memcpy(&y, b.data() + shared, 8);
    // The lowest differing bit gives the byte: if it is bit 19 of the word, 19 / 8 = 2 more bytes
    // are shared.
    if (x != y) {
      // The first byte that differs is the lowest in a little-endian word.
      if constexpr (std::endian::native == std::endian::little)
        return shared + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
      // In the other byte order, the loop below finds the differing byte within this word.
      break;
    }
  }
  while (shared < most && a[shared] == b[shared])
    ++shared;
  return shared;
}

// Maps 0, -1, 1, -2 to 0, 1, 2, 3, so that a small negative time stays short as a varint instead
// of taking ten bytes.
uint64_t ZigZag(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}

int64_t UnZigZag(uint64_t value) {
  // An odd value stands for a negative one: the mask is then all ones and flips every bit, so 3
  // gives 1 ^ -1 = -2.
  return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

void PutBytes(std::string& out, std::string_view bytes) {
  PutVarint(out, bytes.size());
  out.append(bytes);
}

// Writes the lowest byte first whatever the machine's own order, as Fixed64 reads it.
void PutFixed64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<char>(value >> (8 * i)));
}

void PutVolume(std::string& out, const VolumeIdentity& volume) {
  PutFixed64(out, volume.fileSystem);
  out.push_back(volume.hasBirth ? 1 : 0);
  // The birth time is written even where `hasBirth` is false, so that ReadVolume can read the same
  // fields without a branch.
  PutVarint(out, ZigZag(volume.birthSec));
  PutVarint(out, volume.birthNsec);
}

// A damaged file must be told from a whole one; a word at a time keeps a memory of a
// million files well inside a millisecond budget per megabyte.
uint64_t Checksum(std::string_view bytes) {
  // The length goes into the starting value, so that it counts as well as the content.
  uint64_t h = 0x6A09E667F3BCC908ull ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
  }
  // The bytes left after the last whole word: 20 bytes make two words and four single steps.
  for (; i < bytes.size(); ++i) {
    h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001B3ull;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

// Reads forward through the bytes; any read past the end leaves it failed for good.
class Reader {
 public:
  // Borrows the bytes: the views that Bytes and Counted return point into them and last no longer
  // than they do.
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  // A failed read gives zero or an empty view, which a good one can give too. The flag is never
  // cleared, so a caller may read a series of fields and ask once at the end.
  bool failed() const { return failed_; }
  bool AtEnd() const { return rest_.empty(); }

  uint64_t Varint() {
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (rest_.empty())
        break;
      const auto byte = static_cast<unsigned char>(rest_.front());
      rest_.remove_prefix(1);
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0)
        return value;
    }
    // Reached when the bytes run out, or when ten in a row all announce another.
    failed_ = true;
    return 0;
  }
  uint64_t Fixed64() {
    if (rest_.size() < 8) {
      failed_ = true;
      return 0;
    }
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
      value |= static_cast<uint64_t>(static_cast<unsigned char>(rest_[i])) << (8 * i);
    rest_.remove_prefix(8);
    return value;
  }
  std::string_view Bytes(uint64_t size) {
    // The length comes from the file, so it is compared with what is left before anything is cut.
    // Asking `failed_` too makes Counted fail when its length could not be read.
    if (failed_ || rest_.size() < size) {
      failed_ = true;
      return {};
    }
    const std::string_view bytes = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return bytes;
  }
  std::string_view Counted() { return Bytes(Varint()); }
  uint8_t Byte() {
    const std::string_view byte = Bytes(1);
    return byte.empty() ? 0 : static_cast<uint8_t>(byte[0]);
  }

 private:
  std::string_view rest_;
  bool failed_ = false;
};

VolumeIdentity ReadVolume(Reader& in) {
  VolumeIdentity volume;
  volume.fileSystem = in.Fixed64();
  volume.hasBirth = in.Byte() != 0;
  volume.birthSec = UnZigZag(in.Varint());
  volume.birthNsec = static_cast<uint32_t>(in.Varint());
  return volume;
}

// One record's values; `withFractions`: of the current form, which holds exact times.
void ReadValues(Reader& in, uint8_t flags, bool withFractions, SideValues* source,
                SideValues* destination) {
  source->size = static_cast<int64_t>(in.Varint());
  source->time = UnZigZag(in.Varint());
  if (withFractions)
    source->fraction = static_cast<uint32_t>(in.Varint());
  *destination = *source;
  // The destination is a copy of the source by now, so a clear bit leaves the source's value in
  // place.
  if (flags & kOtherDestinationSize)
    destination->size = static_cast<int64_t>(in.Varint());
  if (flags & kOtherDestinationTime)
    destination->time = UnZigZag(in.Varint());
  // In the earlier form both fractions stay 0, which AsRecorded takes for not known.
  if (withFractions && (flags & kOtherDestinationFraction))
    destination->fraction = static_cast<uint32_t>(in.Varint());
}

}  // namespace

void MemoryEncoder::Reserve(size_t bytes) {
  body_.reserve(bytes);
}

void MemoryEncoder::Add(std::string_view sourceRel, std::string_view destinationRel,
                        SideValues source, SideValues destination) {
  // After "photos/a.jpg", the path "photos/b.jpg" shares 7 bytes and only "b.jpg" is stored. The
  // count is in bytes and may end inside a multi-byte character, which the decoder joins again.
  const size_t shared = SharedLength(previous_, sourceRel);
  uint8_t flags = 0;
  if (destinationRel != sourceRel)
    flags |= kOtherDestinationPath;
  if (destination.size != source.size)
    flags |= kOtherDestinationSize;
  if (destination.time != source.time)
    flags |= kOtherDestinationTime;
  if (destination.fraction != source.fraction)
    flags |= kOtherDestinationFraction;
  // Most of a large memory is written here, a record for each file alike: its numbers
  // are put together on the stack and go into the body with its path in a few appends.
  const std::string_view suffix = sourceRel.substr(shared);
  char head[1 + 2 * kMostVarint];
  char* out = head;
  *out++ = static_cast<char>(flags);
  out = PutVarint(out, shared);
  out = PutVarint(out, suffix.size());
  body_.append(head, out);
  body_.append(suffix);
  if (flags & kOtherDestinationPath)
    PutBytes(body_, destinationRel);
  // Room for size, time and fraction of both sides at their longest. ReadValues depends on this
  // order: the source's three, then those of the destination that differ.
  char values[6 * kMostVarint];
  out = PutVarint(values, static_cast<uint64_t>(source.size));
  out = PutVarint(out, ZigZag(source.time));
  out = PutVarint(out, source.fraction);
  if (flags & kOtherDestinationSize)
    out = PutVarint(out, static_cast<uint64_t>(destination.size));
  if (flags & kOtherDestinationTime)
    out = PutVarint(out, ZigZag(destination.time));
  if (flags & kOtherDestinationFraction)
    out = PutVarint(out, destination.fraction);
  body_.append(values, out);
  // The next path is measured against the source's spelling even where the destination's differs;
  // DecodeMemory rebuilds the same one in `path`.
  previous_.assign(sourceRel);
  ++count_;
}

// Takes over the last path but neither the body nor the count. No record may be added to this
// encoder afterwards, or the first path of the continuation would be rebuilt from the wrong one.
MemoryEncoder MemoryEncoder::Continuation() const {
  MemoryEncoder more;
  more.previous_ = previous_;
  return more;
}

std::string MemoryEncoder::Finish(const MemoryKey& key) const {
  return Finish(key, count_, {});
}

std::string MemoryEncoder::Finish(const MemoryKey& key, const MemoryEncoder& more) const {
  return Finish(key, count_ + more.count_, more.body_);
}

std::string MemoryEncoder::Finish(const MemoryKey& key, uint64_t count,
                                  std::string_view more) const {
  std::string out(kMagic, sizeof kMagic);
  PutBytes(out, key.sourceRoot);
  PutBytes(out, key.destinationRoot);
  PutFixed64(out, key.sourceIdentity.device);
  PutFixed64(out, key.sourceIdentity.inode);
  PutFixed64(out, key.destinationIdentity.device);
  PutFixed64(out, key.destinationIdentity.inode);
  PutVolume(out, key.sourceVolume);
  PutVolume(out, key.destinationVolume);
  PutVarint(out, count);
  // Makes room for both bodies and the eight bytes of the checksum at once, so that a large memory
  // is not moved while it is put together.
  out.reserve(out.size() + body_.size() + more.size() + 8);
  out += body_;
  out += more;
  // The sum is worked out before its own bytes are appended, so it covers everything from the
  // magic to the last record.
  PutFixed64(out, Checksum(out));
  return out;
}

bool DecodeMemoryRoots(std::string_view bytes, std::string* sourceRoot,
                       std::string* destinationRoot) {
  if (bytes.size() < sizeof kMagic + 8 ||
      (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 &&
       std::memcmp(bytes.data(), kMagicWithoutVolumes, sizeof kMagicWithoutVolumes) != 0))
    return false;
  // Works on just the head of a file, which is why the checksum is not looked at. If the head ends
  // within the roots the result is false, though the strings may already have been assigned.
  Reader in(bytes.substr(sizeof kMagic));
  *sourceRoot = in.Counted();
  *destinationRoot = in.Counted();
  return !in.failed();
}

DecodeResult DecodeMemory(std::string_view bytes, MemoryKey* key, PairMemory* records) {
  *key = {};
  *records = PairMemory();
  // The least that holds a magic and a checksum; the cuts below rely on it.
  if (bytes.size() < sizeof kMagic + 8)
    return DecodeResult::kDamaged;
  const bool withVolumes = std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
  if (!withVolumes &&
      std::memcmp(bytes.data(), kMagicWithoutVolumes, sizeof kMagicWithoutVolumes) != 0)
    return DecodeResult::kDamaged;
  const std::string_view covered = bytes.substr(0, bytes.size() - 8);
  Reader trailer(bytes.substr(bytes.size() - 8));
  if (trailer.Fixed64() != Checksum(covered))
    return DecodeResult::kDamaged;

  Reader in(covered.substr(sizeof kMagic));
  MemoryKey read;
  read.sourceRoot = in.Counted();
  read.destinationRoot = in.Counted();
  read.sourceIdentity.device = in.Fixed64();
  read.sourceIdentity.inode = in.Fixed64();
  read.destinationIdentity.device = in.Fixed64();
  read.destinationIdentity.inode = in.Fixed64();
  // The earlier form goes straight on to the count, so its volumes keep their defaults.
  if (withVolumes) {
    read.sourceVolume = ReadVolume(in);
    read.destinationVolume = ReadVolume(in);
  }
  const uint64_t count = in.Varint();
  // Each record takes at least four bytes: a count past that is no count of ours.
  if (in.failed() || count > covered.size() / 4)
    return DecodeResult::kDamaged;
  // Filled apart from `*records`, so that damage found halfway leaves the caller's empty.
  PairMemory out;
  // The paths take about what the file does once their shared parts are spelled out.
  out.Reserve(count, covered.size() * 2);
  std::string path;
  for (uint64_t n = 0; n < count && !in.failed(); ++n) {
    const uint8_t flags = in.Byte();
    const uint64_t shared = in.Varint();
    // A record cannot share more than the previous path holds; resize would otherwise fill the gap
    // with zero bytes.
    if (shared > path.size())
      return DecodeResult::kDamaged;
    path.resize(shared);
    path += in.Counted();
    // May be a view of `path` itself, so it is good only until the next turn changes that string.
    const std::string_view destinationRel =
        (flags & kOtherDestinationPath) ? in.Counted() : std::string_view(path);
    SideValues source;
    SideValues destination;
    ReadValues(in, flags, withVolumes, &source, &destination);
    out.Add(path, destinationRel, source, destination);
  }
  // Bytes left over after the counted records are damage too, just as too few are.
  if (in.failed() || !in.AtEnd())
    return DecodeResult::kDamaged;
  *key = std::move(read);
  *records = std::move(out);
  return withVolumes ? DecodeResult::kOk : DecodeResult::kWithoutVolumes;
}

}  // namespace bq
