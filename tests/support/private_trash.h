#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace bq::testing {

// The environment for a child that runs a copy: what it replaces or deletes goes to a
// trash below `dir`, never to the trash of whoever runs the tests.
inline QProcessEnvironment WithTrashIn(
    const QString& dir, QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
  env.insert("XDG_DATA_HOME", dir + "/data");
  return env;
}

}  // namespace bq::testing
