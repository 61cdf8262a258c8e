#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace bq::testing {

// A manual page as `man` shows it to a reader, in plain ASCII and on lines long
// enough that an option is never hyphenated: `arguments` name the page (a name, or
// -l and a file). Empty, with the reason in *errors, when man fails.
inline QString ShowManualPage(const QStringList& arguments, QString* errors) {
  QProcess man;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("MANWIDTH", "200");
  env.insert("MANPAGER", "cat");
  env.insert("PAGER", "cat");
  env.remove("MAN_KEEP_FORMATTING");
  man.setProcessEnvironment(env);
  man.start("man", QStringList{"-E", "ascii"} + arguments);
  if (!man.waitForFinished(-1) || man.exitStatus() != QProcess::NormalExit || man.exitCode() != 0) {
    *errors = "man " + arguments.join(' ') + ": " + man.errorString() + " " +
              QString::fromLocal8Bit(man.readAllStandardError());
    return {};
  }
  *errors = QString::fromLocal8Bit(man.readAllStandardError());
  // Bold and underline as overstrikes, where the formatter still makes them.
  return QString::fromLocal8Bit(man.readAllStandardOutput()).remove(QRegularExpression(".\b"));
}

// The text of the section under `heading` of a shown page (the lines after the
// heading, up to the next heading, which stands at the left margin).
inline QString ManualSection(const QString& page, const QString& heading) {
  QStringList lines;
  bool inside = false;
  for (const QString& line : page.split('\n')) {
    if (!line.isEmpty() && !line.front().isSpace()) {
      inside = line.trimmed() == heading;
      continue;
    }
    if (inside)
      lines << line;
  }
  return lines.join('\n');
}

// The headings of a shown page, in order (its first and last lines, the header and
// footer, left out).
inline QStringList ManualHeadings(const QString& page) {
  QStringList headings;
  QStringList lines = page.split('\n');
  while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
    lines.removeLast();
  for (int i = 1; i + 1 < lines.size(); ++i) {
    if (!lines[i].isEmpty() && !lines[i].front().isSpace())
      headings << lines[i].trimmed();
  }
  return headings;
}

// The options a text names: each word that begins with one or two dashes and a
// letter, once, sorted.
inline QStringList OptionsNamed(const QString& text) {
  static const QRegularExpression option("(?<![\\w-])(--?[a-z](?:[a-z-]*[a-z])?)");
  QSet<QString> found;
  for (const QRegularExpressionMatch& match : option.globalMatch(text))
    found.insert(match.captured(1));
  QStringList options(found.begin(), found.end());
  options.sort();
  return options;
}

}  // namespace bq::testing
