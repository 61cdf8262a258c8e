#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace bq::testing {

// How a run ended, in the words of the README's exit-code table: "exit N".
inline QString Exit(int code) {
  return QString("exit %1").arg(code);
}

struct ScheduledOutcome {
  // "exit N", or "crashed" or "not started": a run that never reached its own end must
  // not pass for one that exited, whatever it wrote before.
  QString ending;
  QString errors;  // standard error
};

// How the started `process` ends, waited for as long as it takes.
inline ScheduledOutcome EndingOf(QProcess& process) {
  if (!process.waitForFinished(-1))
    return {"not started", QString::fromLocal8Bit(process.readAllStandardError())};
  const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
  if (process.exitStatus() != QProcess::NormalExit)
    return {"crashed", errors};
  return {Exit(process.exitCode()), errors};
}

// Runs `program` as a scheduler starts it: no display (the offscreen platform), no
// runtime directory, no BRAMBLEQUIST_HOME of the caller's; `variables` are set on top. The
// run takes what a loaded machine gives it: one that waits for ever is a hang, which
// QtTest's watchdog ends and names.
inline ScheduledOutcome RunScheduled(const QString& program, const QStringList& arguments,
                                     const QMap<QString, QString>& variables) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "BRAMBLEQUIST_HOME"})
    env.remove(name);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  for (auto it = variables.begin(); it != variables.end(); ++it)
    env.insert(it.key(), it.value());
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  return EndingOf(process);
}

}  // namespace bq::testing
