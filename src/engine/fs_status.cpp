/*
 * Renders a status as text: "OK" for success, otherwise the system's message for the stored errno
 * value.
 */
#include "engine/fs_status.h"

#include <cstring>

namespace bq {

std::string FsStatus::ToString() const {
  if (ok())
    return path_.empty() ? "OK" : path_ + ": OK";
  return path_ + ": " + Reason();
}

std::string FsStatus::Reason() const {
  return ok() ? std::string() : std::string(std::strerror(error_));
}

}  // namespace bq
