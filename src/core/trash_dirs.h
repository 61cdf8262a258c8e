#pragma once

#include <string>
#include <string_view>

#include "core/file_system.h"

namespace bq {

// The names a mount's top directory gives its trash: ".Trash", shared by its users, and
// ".Trash-" followed by the user id, of any user.
bool IsMountTrashName(std::string_view name);
// The trash of user `uid` at a mount's top that is no shared ".Trash".
std::string MountTrashName(uint32_t uid);

// Whether `inner` and `outer` lie where one rename reaches from the one to the other: the
// same mount (a bind mount or another mount of the same file system is not), and the same
// device within it (a btrfs subvolume is a device of its own inside its mount). Where the
// mount is unknown (0), the device alone says.
bool SameRenameReach(const FileFacts& inner, const FileFacts& outer);

// The data home of the environment given: XDG_DATA_HOME where it is set to an absolute
// path, else HOME + "/.local/share"; empty when neither says.
std::string DataHomeOf(const char* xdgDataHome, const char* home);

// The home trash of the data home `dataHome` (DataHomeOf), as every part of the program
// spells it: its nearest directory that exists, with links resolved, and the rest of the
// path as given, then "/Trash".
struct HomeTrash {
  std::string dir;  // empty where no directory of the data home can be examined
  // The facts of the directory the data home resolved from: mount and device are those a
  // home trash made below it will have.
  FileFacts reach;
};
// Looks the home trash up through `fs`; the trash itself need not exist. An empty
// `dataHome` gives an empty HomeTrash.
HomeTrash FindHomeTrash(FileSystem& fs, const std::string& dataHome);

}  // namespace bq
