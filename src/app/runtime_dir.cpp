/*
 * Owns a temporary runtime directory for the object's lifetime; an empty path_ means there is
 * nothing to export or remove.
 */
#include "app/runtime_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace bq {

PrivateRuntimeDir::PrivateRuntimeDir(const char* runtimeDir, const char* tmpDir) {
  if (runtimeDir != nullptr && *runtimeDir != '\0')
    return;
  std::string pattern = (tmpDir != nullptr && *tmpDir != '\0') ? tmpDir : "/tmp";
  pattern += "/bramblequist-runtime-XXXXXX";
  // mkdtemp replaces the X's in place and needs a writable, terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes the directory with mode 0700 under a name nobody else can have taken.
  if (mkdtemp(name.data()) == nullptr)
    return;
  path_ = name.data();
}

void PrivateRuntimeDir::Export() const {
  if (!path_.empty())
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
}

PrivateRuntimeDir::~PrivateRuntimeDir() {
  if (path_.empty())
    return;
  // Takes a removal error instead of letting it throw from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace bq
