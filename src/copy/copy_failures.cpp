#include "copy/copy_failures.h"

#include <cerrno>

namespace bq {
namespace {

std::string WithReason(std::string text, const FsStatus& failure) {
  if (!failure.ok())
    text += "\n\nReason: " + failure.Reason();
  return text;
}

}  // namespace

std::string CopyFailedText(const std::string& source, const std::string& target,
                           const FsStatus& failure) {
  return WithReason("Copying failed!\nSource: " + source + "\nDestination: " + target +
                        "\n\nIgnore will continue copying the remaining files.",
                    failure);
}

std::string DeleteFailedText(const std::string& path, const FsStatus& failure) {
  return WithReason("Delete failed!\n" + path + "\nIgnore will continue with the remaining files.",
                    failure);
}

std::string KeepingReason(const FsStatus& failure) {
  return failure.error() == FsStatus::kNoTrash ? failure.Reason() : std::string();
}

bool RunsShort(const FsStatus& failure) {
  const int error = failure.error();
  return error == ENOSPC || error == EDQUOT || error == EMFILE || error == ENFILE;
}

}  // namespace bq
