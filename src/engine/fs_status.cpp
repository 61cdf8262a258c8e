#include "engine/fs_status.h"

#include <cstring>

namespace bq {

std::string FsStatus::ToString() const {
  if (ok())
    return path_.empty() ? "OK" : path_ + ": OK";
  return path_ + ": " + std::strerror(error_);
}

}  // namespace bq
