/*
 * Words a stored outcome for logs and boxes: Reason picks the text by error code, and ToString
 * puts the path before it. Positive codes are errno values worded by strerror, while the negative
 * ones are this class's own.
 */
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
      // The errno is in cause_ here; error_ holds kNoTrash, which strerror could not word.
      return "No trash to keep the old file in (" + path_ + ": " + std::strerror(cause_) + ")";
    case kNoJournal:
      return "The run's journal cannot be written (" + path_ + ": " + std::strerror(cause_) + ")";
    case kNameNotHeld:
      return "The destination's file system cannot hold this name";
    case kLinkNotHeld:
      return "The destination's file system cannot hold a symbolic link";
    case kFileTooLarge:
      return "The destination's file system cannot hold a file this large";
    case kOtherCase:
      return "The destination's file system holds another file of this name in another case: " +
             other_;
    case kDirectoryStays:
      return "A directory of this name holds entries this run does not delete";
    // A new negative constant needs its own case above, or it reaches strerror as if it were an
    // errno.
    default:
      return std::strerror(error_);
  }
}

std::string FsStatus::ToString() const {
  const std::string reason = ok() ? std::string("OK") : Reason();
  return path_.empty() ? reason : path_ + ": " + reason;
}

}  // namespace bq
