#include "core/fs_status.h"

#include <cstring>

namespace bq {

std::string FsStatus::Reason() const {
  switch (error_) {
    case 0:
      return std::string();
    case kTargetChanged:
      return "Changed since the scan";
    case kSourceChanged:
      return "Changed while it was copied";
    case kNotRegularFile:
      return "Not a regular file";
    case kNoTrash:
      return "No trash to keep the old file in (" + path_ + ": " + std::strerror(cause_) + ")";
    case kNoJournal:
      return "The run's journal cannot be written (" + path_ + ": " + std::strerror(cause_) + ")";
    default:
      return std::strerror(error_);
  }
}

std::string FsStatus::ToString() const {
  const std::string reason = ok() ? std::string("OK") : Reason();
  return path_.empty() ? reason : path_ + ": " + reason;
}

}  // namespace bq
