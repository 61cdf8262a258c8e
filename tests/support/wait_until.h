#pragma once

#include <QCoreApplication>
#include <QTest>

namespace bq::testing {

// Lets the event loop run until `done` holds, however long a loaded machine takes: a
// wait with a deadline would fail good code when the machine is busy. A condition that
// never comes is a hang, which QtTest's watchdog ends and names.
template <typename Condition>
void WaitUntil(Condition done) {
  while (!done())
    QTest::qWait(1);
}

}  // namespace bq::testing
