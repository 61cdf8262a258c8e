#include "posix/temporary_name.h"

#include <cstdio>
#include <random>

namespace bq {

std::string NewCopyTemporaryName() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char name[40];
  std::snprintf(name, sizeof name, ".bq-%016llx.tmp", static_cast<unsigned long long>(random()));
  return name;
}

}  // namespace bq
