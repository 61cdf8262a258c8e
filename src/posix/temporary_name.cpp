#include "posix/temporary_name.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace bq {
namespace {

std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The host's tag: the same for every process of this machine, and for every boot.
std::string HostTag() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  uint32_t hash = 2166136261u;  // FNV-1a
  for (const char* c = host; *c != '\0'; ++c)
    hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  return Hex8(hash);
}

// The boot's tag: the first eight hex digits of the kernel's random boot id.
std::string BootTag() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  std::string tag;
  for (char c : id) {
    if (tag.size() == 8)
      break;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
      tag += c;
  }
  return tag.size() == 8 ? tag : "00000000";
}

// The start time of process `pid` in clock ticks after boot (the 22nd field of its
// stat), or -1 when there is no such process.
int64_t StartTime(int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The command's name comes in parentheses and may hold anything: count after it.
  const size_t close = text.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int k = 3; k <= 22; ++k) {
    if (!(fields >> field))
      return -1;
  }
  return std::strtoll(field.c_str(), nullptr, 10);
}

// Looked up once per thread and again in a child forked after it: a child names its
// copies as its own, so that they are swept once it is killed while its parent lives.
const CopyTemporaryOwner& ThisProcess() {
  thread_local CopyTemporaryOwner owner;
  if (const pid_t pid = getpid(); owner.pid != pid)
    owner = CopyTemporaryOwner{HostTag() + BootTag(), pid, StartTime(pid)};
  return owner;
}

}  // namespace

std::string NewCopyTemporaryName() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return CopyTemporaryName(ThisProcess(), random());
}

bool CopyOwnerMayBeAlive(const CopyTemporaryOwner& owner) {
  const CopyTemporaryOwner& self = ThisProcess();
  if (owner.machine.compare(0, 8, self.machine, 0, 8) != 0)
    return true;
  if (owner.machine != self.machine)
    return false;  // an earlier boot of this machine: every process of it has ended
  return StartTime(owner.pid) == owner.start;
}

}  // namespace bq
