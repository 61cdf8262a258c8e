#pragma once

namespace bq {

// The radio buttons of "File copy options:", one of which is always checked.
enum class CopyOption {
  kUpdateAll,             // RadioButton1 "Update all regardless of status"
  kUpdateNewerOrMissing,  // RadioButton2 "Update newer or missing", checked at start
  kUpdateOnlyNewer,       // RadioButton3 "Update only newer"
};

}  // namespace bq
