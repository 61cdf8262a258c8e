#include "engine/fs_status.h"

#include <cstring>

namespace bq {

std::string FsStatus::Reason() const {
  switch (error_) {
    case 0:
      return "OK";
    case kTargetChanged:
      return "Changed since the scan";
    case kSourceChanged:
      return "Changed while it was copied";
    case kNotRegularFile:
      return "Not a regular file";
    default:
      return std::strerror(error_);
  }
}

std::string FsStatus::ToString() const {
  return path_.empty() ? Reason() : path_ + ": " + Reason();
}

}  // namespace bq
