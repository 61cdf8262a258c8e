#pragma once

#include <string_view>

namespace bq {

// Appends `bytes` to `fd`, in one write where the kernel takes them whole; 0 or the
// error. A half record would run into the next one written: on failure a regular file
// is cut back to where the call found it (nothing better is left to try when that fails).
int AppendWhole(int fd, std::string_view bytes);

}  // namespace bq
