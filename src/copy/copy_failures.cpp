/*
 * Turns a failed row's FsStatus into the text of its box or the reason for its log line, and tells
 * shortages from other failures. Nothing here keeps state, so the functions can be called in any
 * order.
 */
#include "copy/copy_failures.h"

#include <cerrno>

namespace bq {
namespace {

// No answer lets a run go on without its journal: the box says so instead of offering one.
constexpr char kStopsHint[] = "The copy stops here: nothing is done without its record.";

std::string WithReason(std::string text, const FsStatus& failure) {
  // An ok status adds nothing, so the text then ends with its hint and no empty reason.
  if (!failure.ok())
    text += "\n\nReason: " + failure.Reason();
  return text;
}

}  // namespace

std::string CopyFailedText(const std::string& source, const std::string& target,
                           const FsStatus& failure) {
  // Without a journal no answer can continue the run, so the hint about Ignore must give way.
  const bool stops = failure.error() == FsStatus::kNoJournal;
  return WithReason("Copying failed!\nSource: " + source + "\nDestination: " + target + "\n\n" +
                        (stops ? kStopsHint : "Ignore will continue copying the remaining files."),
                    failure);
}

std::string DeleteFailedText(const std::string& path, const FsStatus& failure) {
  const bool stops = failure.error() == FsStatus::kNoJournal;
  return WithReason("Delete failed!\n" + path + "\n" +
                        (stops ? kStopsHint : "Ignore will continue with the remaining files."),
                    failure);
}

std::string LoggedReason(const FsStatus& failure) {
  const int error = failure.error();
  const bool told = error == FsStatus::kNoTrash || error == FsStatus::kNoJournal ||
                    error == FsStatus::kDirectoryStays || failure.DestinationCannotHold();
  // The empty string lets a caller append the result without testing it.
  return told ? failure.Reason() : std::string();
}

bool RunsShort(const FsStatus& failure) {
  const int error = failure.error();
  // EDQUOT, a used-up disk quota, counts like a full volume.
  return error == ENOSPC || error == EDQUOT || error == EMFILE || error == ENFILE;
}

}  // namespace bq
