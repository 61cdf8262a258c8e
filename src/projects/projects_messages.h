#pragma once

#include <string>
#include <string_view>

#include "core/exit_codes.h"

namespace bq {

// The fixed texts of the projects file and the tree queries, byte for byte.
inline constexpr char kUpdateProjectsFileMessage[] =
    "Bramblequist will update your projects file to current version.";
inline constexpr char kReadProjectsErrorMessage[] = "Error reading from Projects file";
inline constexpr char kConvertProjectsErrorMessage[] =
    "There was an error converting your old project. If Bramblequist is unable to convert "
    "your old project file, try deleting \"projects.txt\" from the Bramblequist directory.";
inline constexpr char kIncorrectFilterMessage[] =
    "The filter is incorrect. No \"(\" found. Please correct.";
inline constexpr char kFilterSelectedMessage[] =
    "You have selected a filter. Please select an item.";
inline constexpr char kProjectsChangedMessage[] =
    "The projects file was changed by another window since this one read it. It has been "
    "read again, and the projects of both are kept.";
inline constexpr char kInternalErrorMessage[] = "Internal program error. Bramblequist will end.";

// "There was a serious disk error. Attempted to create file " ProgramDir "/projects.txt".
std::string SaveProjectsErrorMessage(std::string_view programDir);

}  // namespace bq
