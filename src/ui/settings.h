#pragma once

#include <QSize>

class QCheckBox;
class QSpinBox;
class QTreeView;
class QWidget;

namespace bq {

// What the window's frame adds to its client size in the stored width and height: the
// designed outer size 593 by 426 holds the client size 585 by 399.
inline constexpr QSize kDesignedFrame{8, 27};

// The status list's column widths when the stored ones are missing or unusable.
inline constexpr int kColumnFallbackWidths[] = {140, 110, 80};

inline constexpr char kSettingsErrorMessage[] = "Unable to write to Registry. Program will end.";

// The main window's parts that the settings fill and save. Borrowed.
struct SettingsTarget {
  QWidget* window = nullptr;
  QCheckBox* automateMinimize = nullptr;       // AutomateMinimize
  QCheckBox* breakOnAutomateErrors = nullptr;  // BreakOnAutomateErrors
  QTreeView* statusList = nullptr;             // ListView1, three columns
  QCheckBox* rememberFullSync = nullptr;       // "Full synchronise remembers the last run"
  QCheckBox* keepInTrash = nullptr;            // KeepInTrash
  QSpinBox* keepDays = nullptr;                // KeepDays
};

// The settings live in QSettings, user scope, organisation "Tarnhollow", application
// "Bramblequist", as integers under the value names "WindowX", "WindowY", "WindowW",
// "WindowH", "Minimize when working unattended", "Break on Automate errors" and
// "Columns 0" to "Columns 2". The settings count as existing once their file exists.
// The placement values are outer ones: the position of the frame, and the client size
// plus kDesignedFrame. The real frame is not known before the window is first shown,
// when the start-up read runs; read then as nothing but seen at close, it would grow
// the window by its frame at every start. UI thread only.

// The start-up read. First run (no settings yet): writes the window's placement, 1 and
// 0, applies nothing; false when that cannot be written (the caller shows
// kSettingsErrorMessage and ends the program). Otherwise reads in order, applying each
// value at once and stopping silently at the first missing or non-integer one; -1
// leaves an edge or size as it is; a top edge greater than the window's height goes to
// 0, and a width or height that would pass the right or bottom of `screen` gives the
// whole screen's width or height from 0. Returns true. "Full synchronise remembers the
// last run" (0 or 1, missing: 0) is read apart from that chain, so that the settings of
// an earlier version, which lack it, still give everything else.
bool ReadSettings(const SettingsTarget& target, QSize screen);

// The column widths, when the window is shown: "Columns 0" to "Columns 2"; -1 fits the
// contents and -2 the header. A missing or non-integer value, one below -2, or a width
// of 0 in column 1 or 2 gives all three the widths 140, 110 and 80. A width below the
// header's minimum section size gives that minimum.
void ReadColumnWidths(QTreeView* statusList);

// Keeping is read on its own, after the rest, from "Keep replaced and deleted files in
// the trash" (1 or 0) and "Days kept in the trash" (0 to 9999): a value that is missing
// or unusable leaves its control as it is (keeping on, 30 days), so that settings
// written before keeping existed keep it on.

// FormClose's write: everything, when the settings exist; nothing otherwise.
void WriteSettings(const SettingsTarget& target);

}  // namespace bq
