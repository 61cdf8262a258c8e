#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace bq::testing {

// The command line that runs the trash-cli program `program` (trash-list, trash-restore)
// with `arguments` seeing, of the mounts below /tmp, only those at, above or below
// `keep` (a drive's top, a test's own directory). trash-cli reads the trash of every
// mount: other tests' drives and volumes come and go beside it and fail it, and fusefat
// gives zeros to a file read through two handles at once, which fails the undo of the
// test whose drive it read. The client runs in a mount namespace of its own (unshare, as
// root in CI), so that what it leaves out is left out for nobody else.
inline QStringList TrashClientCommand(const QString& program, const QStringList& arguments,
                                      const std::string& keep) {
  static const char kScript[] = R"(keep=$1; shift
for point in $(awk '{print $5}' /proc/self/mountinfo); do
  case $point in /tmp/*) ;; *) continue ;; esac
  case "$keep/" in "$point"/*) continue ;; esac
  case $point in "$keep"/*) continue ;; esac
  umount -l "$point" 2>/dev/null
done
exec "$@")";
  return QStringList{"unshare", "--mount", "--propagation",
                     "private", "sh",      "-c",
                     kScript,   "sh",      QString::fromStdString(keep),
                     program} +
         arguments;
}

}  // namespace bq::testing
