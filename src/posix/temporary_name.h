#pragma once

#include <string>

namespace bq {

// A fresh base name for a copy on its way to its target, of the form that
// IsCopyTemporaryName knows; random, so that two copies into one directory do not meet.
std::string NewCopyTemporaryName();

}  // namespace bq
