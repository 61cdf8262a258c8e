/*
 * Checks both forms of ForEachPair, which cut a status list into runs of rows, one for each pair,
 * and hand each run to a callback. Each table row builds a list from a letter pattern, walks it
 * once by rows alone and once from a RunState that also supplies the roots, and compares the
 * visits written as text. Ranges are half-open and leave the pair header out. A callback that
 * returns false ends the walk.
 */
#include <QtTest>
#include <string>
#include <vector>

#include "core/pair_cursor.h"

using namespace bq;

namespace {

// A status list from one letter a row: P a pair header, S a source header, e an entry.
StatusRows RowsOf(const QString& pattern) {
  StatusRows rows;
  for (const QChar letter : pattern) {
    if (letter == 'P') {
      rows.push_back(StatusRow::PairHeader("/d"));
    } else if (letter == 'S') {
      rows.push_back(StatusRow::SourceHeader("/s"));
    } else {
      // Any letter other than P or S becomes an entry, so a mistyped pattern still builds a list.
      StatusRow row;
      row.Caption = "f";
      row.Status = StatusWord::kMissing;
      rows.push_back(row);
    }
  }
  return rows;
}

// A visit as the tables write it: "L" for loose rows or the pair's index, its row range,
// and (from the walk with roots) the roots.
QString Visit(const PairRows& pair) {
  const QString who = pair.loose ? QStringLiteral("L") : QString::number(pair.index);
  return QStringLiteral("%1[%2,%3)").arg(who).arg(pair.first).arg(pair.end);
}

}  // namespace

class TestPairCursor : public QObject {
  Q_OBJECT

 private slots:
  void walks_data();
  void walks();
};

void TestPairCursor::walks_data() {
  QTest::addColumn<QString>("rows");
  QTest::addColumn<bool>("wholeProject");
  QTest::addColumn<QStringList>("pairsList");
  QTest::addColumn<int>("stopAfter");  // the visit after which the callback says stop; -1: never
  QTest::addColumn<QString>("rowsWalk");
  QTest::addColumn<QString>("rootedWalk");

  // Two lines a pair, source then destination: pair 0 is /a to /b, pair 1 is /c to /d.
  const QStringList two{"/a", "/b", "/c", "/d"};
  // Outside a project the whole list is pair 0, the source header counts as a row, and the roots
  // are the state's own.
  QTest::newRow("single pair, every row, headers too")
      << "eSe" << false << QStringList{} << -1 << "0[0,3)"
      << "0[0,3)/s>/d";
  QTest::newRow("single pair of an empty list") << "" << false << QStringList{} << -1 << "0[0,0)"
                                                << "0[0,0)/s>/d";
  QTest::newRow("empty project") << "" << true << two << -1 << ""
                                 << "";
  // The headers sit at 0 and 5, so pair 0 has rows 1 to 4, the source header at 3 among them, and
  // pair 1 has row 6.
  QTest::newRow("two pairs, the header left out")
      << "PeeSePe" << true << two << -1 << "0[1,5) 1[6,7)"
      << "0[1,5)/a>/b 1[6,7)/c>/d";
  QTest::newRow("a pair without rows") << "PPe" << true << two << -1 << "0[1,1) 1[2,3)"
                                       << "0[1,1)/a>/b 1[2,3)/c>/d";
  QTest::newRow("a last pair without rows") << "PeP" << true << two << -1 << "0[1,2) 1[3,3)"
                                            << "0[1,2)/a>/b 1[3,3)/c>/d";
  // Loose rows belong to no pair, so they take the state's roots and the first header still starts
  // at index 0.
  QTest::newRow("rows before the first header") << "eePe" << true << two << -1 << "L[0,2) 0[3,4)"
                                                << "L[0,2)/s>/d 0[3,4)/a>/b";
  QTest::newRow("no header at all") << "ee" << true << two << -1 << "L[0,2)"
                                    << "L[0,2)/s>/d";
  QTest::newRow("a header without its lines ends the rooted walk")
      << "PePePe" << true << two << -1 << "0[1,2) 1[3,4) 2[5,6)"
      << "0[1,2)/a>/b 1[3,4)/c>/d";
  QTest::newRow("a header with one of its lines")
      << "PePe" << true << QStringList{"/a", "/b", "/c"} << -1 << "0[1,2) 1[3,4)"
      << "0[1,2)/a>/b";
  QTest::newRow("no lines: loose rows still walked")
      << "ePe" << true << QStringList{} << -1 << "L[0,1) 0[2,3)"
      << "L[0,1)/s>/d";
  QTest::newRow("stopped after the first pair") << "PePe" << true << two << 1 << "0[1,2)"
                                                << "0[1,2)/a>/b";
  QTest::newRow("stopped after the loose rows") << "ePe" << true << two << 1 << "L[0,1)"
                                                << "L[0,1)/s>/d";
}

void TestPairCursor::walks() {
  QFETCH(QString, rows);
  QFETCH(bool, wholeProject);
  QFETCH(QStringList, pairsList);
  QFETCH(int, stopAfter);
  QFETCH(QString, rowsWalk);
  QFETCH(QString, rootedWalk);

  RunState state;
  state.WholeProject = wholeProject;
  state.SourceRoot = "/s";
  state.DestinationRoot = "/d";
  state.StatusList = RowsOf(rows);
  for (const QString& line : pairsList)
    state.PairsList.push_back(line.toStdString());

  QStringList visits;
  ForEachPair(state.StatusList, wholeProject, [&](const PairRows& pair) {
    visits << Visit(pair);
    // With `stopAfter` 1 the first visit makes the sizes equal and returns false; a size never
    // equals -1, so that walk runs to its end.
    return visits.size() != stopAfter;
  });
  QCOMPARE(visits.join(' '), rowsWalk);

  // Emptied because the stop test counts the visits of this walk alone.
  visits.clear();
  ForEachPair(state, [&](const PairRows& pair, const PairRoots& roots) {
    visits << Visit(pair) + QString::fromStdString(roots.source + ">" + roots.destination);
    return visits.size() != stopAfter;
  });
  QCOMPARE(visits.join(' '), rootedWalk);
  // The walk reads the state and leaves it as it found it.
  QCOMPARE(state.StatusList.size(), static_cast<size_t>(rows.size()));
  QCOMPARE(state.SourceRoot, std::string("/s"));
  QCOMPARE(state.DestinationRoot, std::string("/d"));
}

QTEST_APPLESS_MAIN(TestPairCursor)
#include "test_pair_cursor.moc"
