/*
 * Keeps the window's placement, the option boxes and the status list's column widths in the user's
 * QSettings store. ReadSettings fills a missing store from the current placement and fixed
 * defaults; from an existing one it applies values in a set order and stops at the first that is
 * absent or not a number. WriteSettings updates a store that exists but does not create one, so
 * ReadSettings has to come first. Sizes are stored with the window frame included, using
 * kDesignedFrame in both directions.
 */
#include "ui/settings.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QSpinBox>
#include <QTreeView>
#include <QWidget>
#include <optional>

namespace bq {
namespace {

// These texts are the stored keys: changing one cuts users off from the value they have saved
// under it.
constexpr char kWindowX[] = "WindowX";
constexpr char kWindowY[] = "WindowY";
constexpr char kWindowW[] = "WindowW";
constexpr char kWindowH[] = "WindowH";
constexpr char kMinimize[] = "Minimize when working unattended";
constexpr char kBreak[] = "Break on Automate errors";
constexpr char kRememberFullSync[] = "Full synchronise remembers the last run";
constexpr char kKeep[] = "Keep replaced and deleted files in the trash";
constexpr char kKeepDays[] = "Days kept in the trash";
// A stored -1 counts as present but leaves that coordinate or size as the window has it.
constexpr int kNotSet = -1;

QSettings Open() {
  return QSettings(QSettings::UserScope, QStringLiteral("Tarnhollow"),
                   QStringLiteral("Bramblequist"));
}

bool Exists(const QSettings& settings) {
  return QFileInfo::exists(settings.fileName());
}

std::optional<int> ReadInt(const QSettings& settings, const char* name) {
  const QVariant value = settings.value(QLatin1String(name));
  if (!value.isValid())
    return std::nullopt;
  bool ok = false;
  // Going through text accepts " 12 " as 12, while "abc" and "1.5" are refused in the same way as
  // a missing value.
  const int number = value.toString().trimmed().toInt(&ok);
  if (!ok)
    return std::nullopt;
  return number;
}

void SetOuterSize(QWidget* window, int width, int height) {
  // Undoes the addition in OuterWidth and OuterHeight, so a size that is saved and read back does
  // not grow by the frame.
  window->resize(width - kDesignedFrame.width(), height - kDesignedFrame.height());
}

int OuterWidth(const QWidget* window) {
  return window->width() + kDesignedFrame.width();
}

int OuterHeight(const QWidget* window) {
  return window->height() + kDesignedFrame.height();
}

// The order matters: the width and height checks use the position set by the earlier steps. An
// early return keeps what was already applied and leaves `complete` false.
void ApplyPlacement(QSettings& settings, QWidget* window, QSize screen, bool* complete) {
  *complete = false;
  const auto x = ReadInt(settings, kWindowX);
  if (!x)
    return;
  if (*x != kNotSet)
    window->move(*x, window->y());
  const auto y = ReadInt(settings, kWindowY);
  if (!y)
    return;
  if (*y != kNotSet)
    window->move(window->x(), *y > OuterHeight(window) ? 0 : *y);
  const auto w = ReadInt(settings, kWindowW);
  if (!w)
    return;
  if (*w != kNotSet) {
    const int height = OuterHeight(window);
    // On a screen 1920 wide, x 1500 and width 600 reach 2100, so the window moves to x 0 and takes
    // the full 1920.
    if (window->x() + *w > screen.width()) {
      window->move(0, window->y());
      SetOuterSize(window, screen.width(), height);
    } else {
      SetOuterSize(window, *w, height);
    }
  }
  const auto h = ReadInt(settings, kWindowH);
  if (!h)
    return;
  if (*h != kNotSet) {
    const int width = OuterWidth(window);
    // The same rule downwards: on a height of 1080, y 700 and height 400 reach 1100, giving y 0
    // and height 1080.
    if (window->y() + *h > screen.height()) {
      window->move(window->x(), 0);
      SetOuterSize(window, width, screen.height());
    } else {
      SetOuterSize(window, width, *h);
    }
  }
  *complete = true;
}

void WritePlacement(QSettings& settings, const QWidget* window) {
  settings.setValue(QLatin1String(kWindowX), window->x());
  settings.setValue(QLatin1String(kWindowY), window->y());
  settings.setValue(QLatin1String(kWindowH), OuterHeight(window));
  settings.setValue(QLatin1String(kWindowW), OuterWidth(window));
}

void ReadKeeping(const QSettings& settings, const SettingsTarget& target) {
  if (target.keepInTrash == nullptr || target.keepDays == nullptr)
    return;
  // A number other than 0 or 1 is ignored and does not count as off, so the box keeps its state.
  if (const auto keep = ReadInt(settings, kKeep); keep && (*keep == 0 || *keep == 1))
    target.keepInTrash->setChecked(*keep == 1);
  if (const auto days = ReadInt(settings, kKeepDays); days && *days >= 0 && *days <= 9999)
    target.keepDays->setValue(*days);
}

}  // namespace

bool ReadSettings(const SettingsTarget& target, QSize screen) {
  QSettings settings = Open();
  // Done before the early returns below, so an incomplete placement does not keep these two from
  // being read.
  ReadKeeping(settings, target);
  if (!Exists(settings)) {
    WritePlacement(settings, target.window);
    settings.setValue(QLatin1String(kMinimize), 1);
    settings.setValue(QLatin1String(kBreak), 0);
    settings.sync();
    // Success needs both an error-free sync and a store that can now be found.
    return settings.status() == QSettings::NoError && Exists(settings);
  }
  if (target.rememberFullSync != nullptr) {
    const auto remember = ReadInt(settings, kRememberFullSync);
    // Unlike the options below, a missing or unreadable value unchecks this box.
    target.rememberFullSync->setChecked(remember && *remember == 1);
  }
  bool complete = false;
  ApplyPlacement(settings, target.window, screen, &complete);
  // Still true, since the store was there; the two options below keep their current state.
  if (!complete)
    return true;
  const auto breakOnErrors = ReadInt(settings, kBreak);
  if (!breakOnErrors)
    return true;
  target.breakOnAutomateErrors->setChecked(*breakOnErrors == 1);
  const auto minimize = ReadInt(settings, kMinimize);
  if (!minimize)
    return true;
  target.automateMinimize->setChecked(*minimize == 1);
  return true;
}

void ReadColumnWidths(QTreeView* statusList) {
  const QSettings settings = Open();
  // The stored values decide, not the widths they give: the header never makes a
  // column narrower than its minimum section size.
  int stored[3] = {0, 0, 0};
  bool failed = false;
  for (int k = 0; k < 3 && !failed; ++k) {
    const auto width = ReadInt(settings, ("Columns " + std::to_string(k)).c_str());
    // Columns already set before a failure are overwritten by the fallback widths below.
    if (!width || *width < -2) {
      failed = true;
      break;
    }
    stored[k] = *width;
    // -1 fits the column to its contents and -2 to its header; 0 and above are plain widths.
    if (*width == -1)
      statusList->resizeColumnToContents(k);
    else if (*width == -2)
      statusList->setColumnWidth(k, statusList->header()->sectionSizeHint(k));
    else
      statusList->setColumnWidth(k, *width);
  }
  // A stored 0 in column 1 or 2 rejects all three widths, but in column 0 it is accepted: 120, 0,
  // 80 falls back, while 0, 50, 80 stays.
  if (!failed && stored[1] != 0 && stored[2] != 0)
    return;
  for (int k = 0; k < 3; ++k)
    statusList->setColumnWidth(k, kColumnFallbackWidths[k]);
}

void WriteSettings(const SettingsTarget& target) {
  QSettings settings = Open();
  if (!Exists(settings))
    return;
  WritePlacement(settings, target.window);
  settings.setValue(QLatin1String(kMinimize), target.automateMinimize->isChecked() ? 1 : 0);
  settings.setValue(QLatin1String(kBreak), target.breakOnAutomateErrors->isChecked() ? 1 : 0);
  if (target.rememberFullSync != nullptr) {
    settings.setValue(QLatin1String(kRememberFullSync),
                      target.rememberFullSync->isChecked() ? 1 : 0);
  }
  if (target.keepInTrash != nullptr && target.keepDays != nullptr) {
    settings.setValue(QLatin1String(kKeep), target.keepInTrash->isChecked() ? 1 : 0);
    settings.setValue(QLatin1String(kKeepDays), target.keepDays->value());
  }
  for (int k = 0; k < 3; ++k) {
    // The actual width is written, so a stored -1 or -2 becomes a plain number at the first save.
    settings.setValue(QStringLiteral("Columns %1").arg(k), target.statusList->columnWidth(k));
  }
  settings.sync();
}

}  // namespace bq
