#pragma once

#include <string>

#include "core/file_system.h"
#include "core/fs_status.h"

namespace bq {

// The file the build writes beside each program it makes (packaging/programs.cmake,
// under this name). No install copies it, so a program that finds it beside itself runs
// from its build tree, wherever that lies, and every other copy counts as installed: a
// missing guide (dpkg's path-exclude of /usr/share/doc), a prefix other than /usr, or
// root's right to write /usr/bin change nothing.
inline constexpr char kBuildTreeMarker[] = "bramblequist-build-tree";

// What decides where a program keeps projects.txt, log.txt, journal/ and memories/.
// Each front end reads these once at its start and passes them in.
struct DataDirSources {
  std::string logDir;        // a tool's --log-dir; empty when not given (the window has none)
  std::string home;          // $BRAMBLEQUIST_HOME; empty when unset
  std::string programDir;    // the directory the program runs from
  bool inBuildTree = false;  // RunsFromBuildTree of the program's executable
  std::string dataHome;      // DataHomeOf($XDG_DATA_HOME, $HOME); empty when neither is known
};

// The one data directory of the window, unattended runs and the tools: `logDir`, else
// `home`, else `programDir` in a build tree, else InstalledDataDir(dataHome). Never ends
// in "/" (the root gives ""). Empty when an installed copy knows no data home: there is
// then nowhere of the user's to keep, and the caller says so. Reads neither the
// environment nor the disk.
std::string PickDataDir(const DataDirSources& sources);

// An installed copy's data directory: where the installed window has kept projects.txt
// and log.txt since it was first packaged (Qt's AppDataLocation for organisation
// Tarnhollow and application Bramblequist), so that what a user has there stays theirs.
// Empty when `dataHome` is.
std::string InstalledDataDir(const std::string& dataHome);

// True when `executableDir` holds kBuildTreeMarker as a regular file.
bool RunsFromBuildTree(FileSystem& fileSystem, const std::string& executableDir);

// Makes the data directory `dir` (the user's, or a tool's --log-dir) and any missing
// directory above it, each new one 0700: the log, the journals and the memories there
// name the user's files, and a first run into a new directory must be journalled like
// any other. Links on the way are followed, as on the user's own path; a directory that
// exists is left as it is, mode and all. Non-OK with the first directory that could not
// be made (ENOTDIR where a file stands in the way).
FsStatus MakeDataDir(FileSystem& fileSystem, const std::string& dir);

}  // namespace bq
