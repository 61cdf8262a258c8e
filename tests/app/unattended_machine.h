#pragma once

// The machine the end-to-end tests of the real program run on: a temporary directory
// holding its ProgramDir (home/, with a projects.txt), the pairs' trees, its settings
// and its trash, and the program started there as a scheduler would start it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>

#include "support/scheduled_run.h"

namespace bq::testing {

// The exit codes a scheduler reads, as the README's table documents them.
inline const QString kDone = Exit(0);
inline const QString kFailed = Exit(1);
inline const QString kNothingToRun = Exit(2);

inline constexpr char kDashes[] =
    "----------------------------------------------------------------------------";

// Three projects: "Work" (0) with pair A (1; Filter 2, Exclude 3) and pair B (4; 5, 6),
// "Same" (7) with pair C (8), whose sides are already equal, and "Twins" (11) with pair
// D (12), empty until a test fills it.
struct Machine {
  QTemporaryDir root;
  QString Path(const QString& relative) const { return root.filePath(relative); }

  explicit Machine(bool breakOnErrors = false) {
    for (const char* dir : {"home", "cfg", "tmp", "a/src/sub", "a/dst", "b/src", "b/dst", "c/src",
                            "c/dst", "d/src", "d/dst"})
      QDir().mkpath(Path(dir));
    Write("a/src/one.txt");
    Write("a/src/sub/two.txt");
    Write("a/dst/only.txt");
    Write("b/src/three.txt");
    Write("b/dst/stale.txt");
    const QString lines[] = {"[Total Entries - 3.0 Beta 2]",
                             "7",
                             "Work",
                             "2",
                             Pair("a"),
                             "*.*",
                             "",
                             Pair("b"),
                             "*.*",
                             "",
                             "Same",
                             "1",
                             Pair("c"),
                             "*.*",
                             "",
                             "Twins",
                             "1",
                             Pair("d"),
                             "*.*",
                             ""};
    QByteArray text;
    for (const QString& line : lines)
      text += QFile::encodeName(line) + "\r\n";
    Write("home/projects.txt", text);
    // Every value, so that the reading reaches the option.
    QSettings settings(Path("cfg/Tarnhollow/Bramblequist.conf"), QSettings::IniFormat);
    for (const char* name : {"WindowX", "WindowY", "WindowW", "WindowH"})
      settings.setValue(name, -1);
    settings.setValue("Break on Automate errors", breakOnErrors ? 1 : 0);
    settings.setValue("Minimize when working unattended", 1);
  }

  QString Pair(const char* name) const {
    return Path(QString("%1/src").arg(name)) + " <=> " + Path(QString("%1/dst").arg(name));
  }
  void Write(const QString& relative, const QByteArray& contents = "data") const {
    QFile file(Path(relative));
    if (!file.open(QIODevice::WriteOnly))
      qFatal("cannot write %s", qPrintable(relative));
    file.write(contents);
  }
  // Replaces projects.txt with one project "Guard" of `pairs` ("source>destination",
  // relative to the machine), each with the include masks *.* and no exclusions.
  void WriteProject(const QStringList& pairs) const {
    QByteArray text = "[Total Entries - 3.0 Beta 2]\r\n" + QByteArray::number(pairs.size() + 1) +
                      "\r\nGuard\r\n" + QByteArray::number(pairs.size()) + "\r\n";
    for (const QString& pair : pairs) {
      const QStringList sides = pair.split('>');
      text += QFile::encodeName(Path(sides[0]) + " <=> " + Path(sides[1])) + "\r\n*.*\r\n\r\n";
    }
    Write("home/projects.txt", text);
  }
  QString configDir = "cfg";
  bool Exists(const QString& relative) const { return QFileInfo::exists(Path(relative)); }
  QByteArray Read(const QString& relative) const {
    QFile file(Path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
  }
  QStringList Listing(const QString& relative) const {
    return QDir(Path(relative))
        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  }
  QStringList LogLines() const {
    QFile file(Path("home/log.txt"));
    if (!file.open(QIODevice::ReadOnly))
      return {};
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split("\r\n");
    if (!lines.isEmpty() && lines.back().isEmpty())
      lines.removeLast();
    return lines;
  }

  using Outcome = bq::testing::ScheduledOutcome;
  // `program` empty: the built one, with BRAMBLEQUIST_HOME set to home/.
  Outcome Run(const QString& arguments, const QString& program = {}) const {
    QMap<QString, QString> variables{{"XDG_DATA_HOME", Path("data")},
                                     {"TMPDIR", Path("tmp")},
                                     {"XDG_CONFIG_HOME", Path(configDir)},
                                     {"HOME", Path(".")}};
    if (program.isEmpty())
      variables.insert("BRAMBLEQUIST_HOME", Path("home"));
    return bq::testing::RunScheduled(program.isEmpty() ? QString(BQ_PROGRAM_BINARY) : program,
                                     arguments.split(' ', Qt::SkipEmptyParts), variables);
  }
};

}  // namespace bq::testing
