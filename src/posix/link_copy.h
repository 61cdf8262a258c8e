#pragma once

#include <string>

#include "core/fs_status.h"
#include "core/seen_file.h"

namespace bq {

// Replaces `target` with a symbolic link holding the same target text as the link
// `source`, with the source link's own modification time. The link is made under a
// temporary name beside the target and renamed onto it, so the target's name goes in
// one step from what it held (a file or a link, never a directory) to the new link.
// Nothing is read or written through either link, nor through a link on either path.
// Fails with kTargetChanged, changing nothing, when the target is not `expected`, and
// with EACCES when it is a file protected from writing, as a file copy would.
FsStatus CopyLink(const std::string& source, const std::string& target, const SeenFile& expected);

}  // namespace bq
