/*
 * Checks how command-line words become an unattended run, in two stages. bq::ParseCommandLine
 * turns the words and the tree's node count into a CommandLine, and bq::StartUnattended acts on
 * that result through two callbacks. Both table-driven tests write the arguments as one string,
 * which Split cuts into words. The first compares the parsed fields with its row; the second
 * passes the parsed result on and records which node was selected and which button was pressed.
 */
#include <QTest>

#include "runs/command_line.h"

// QTest's columns carry values as QVariant, so the enum has to be known to Qt's meta-type system
// before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(bq::CommandButton)

namespace {

// SkipEmptyParts makes an empty string give an empty vector rather than one empty word, which the
// row without arguments needs.
std::vector<std::string> Split(const QString& line) {
  std::vector<std::string> args;
  for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    args.push_back(word.toStdString());
  return args;
}

}  // namespace

class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void parse_data();
  void parse();
  void usageMessageIsTheFourTexts();
  void startPressesTheMethodsButtonOnTheItem_data();
  void startPressesTheMethodsButtonOnTheItem();
};

void CommandLineTest::parse_data() {
  QTest::addColumn<QString>("args");
  QTest::addColumn<int>("nodeCount");
  QTest::addColumn<bool>("automated");
  QTest::addColumn<int>("method");
  QTest::addColumn<int>("item");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("exitCode");  // -1: the program goes on

  const QString usage = QString::fromLatin1(bq::kUsageMessage);
  const QString digits = QString::fromLatin1(bq::kDigitStringMessage);
  const QString noItem = QString::fromLatin1(bq::kNoSuchItemMessage);
  // A tree of one project with one pair: project 0, pair 1, Filter 2, Exclude 3.
  QTest::newRow("no arguments: interactive") << "" << 4 << false << 0 << 0 << "" << -1;
  // With fewer than three words nothing is read, so the method stays 0 although "oneway" was
  // given.
  QTest::newRow("one argument: usage") << "oneway" << 4 << false << 0 << 0 << usage << 2;
  QTest::newRow("two arguments: usage") << "oneway item" << 4 << false << 0 << 0 << usage << 2;
  // The rows number the methods 1 for fullsynchronize, 2 for oneway and 3 for mastersynchronize; 0
  // means none was read.
  QTest::newRow("any case") << "OneWay ITEM 3" << 4 << true << 2 << 3 << "" << -1;
  QTest::newRow("any order") << "item 3 mastersynchronize" << 4 << true << 3 << 3 << "" << -1;
  QTest::newRow("last method wins")
      << "oneway mastersynchronize item 0" << 4 << true << 3 << 0 << "" << -1;
  QTest::newRow("full synchronize") << "fullsynchronize item 1" << 4 << true << 1 << 1 << "" << -1;
  // An unknown word is passed over, not refused: the line still counts as automated, with method
  // 0.
  QTest::newRow("bothways is no method") << "bothways item 3" << 4 << true << 0 << 3 << "" << -1;
  QTest::newRow("item not a number") << "oneway x item" << 4 << false << 2 << 0 << digits << 2;
  QTest::newRow("item last") << "oneway a item" << 4 << false << 2 << 0 << digits << 2;
  // Reading ends at the bad number, so the "oneway" behind it is not seen and the method stays 0.
  QTest::newRow("item followed by a word")
      << "item three oneway" << 4 << false << 0 << 0 << digits << 2;
  // 4294967296 is 2^32. Cut to 32 bits it would become 0, a valid node, so it has to fail as a
  // number.
  QTest::newRow("number too big for 32 bits")
      << "oneway item 4294967296" << 9 << false << 2 << 0 << digits << 2;
  QTest::newRow("trailing garbage") << "oneway item 3x" << 4 << false << 2 << 0 << digits << 2;
  QTest::newRow("explicit plus") << "oneway item +2" << 4 << true << 2 << 2 << "" << -1;
  QTest::newRow("last node") << "oneway item 3" << 4 << true << 2 << 3 << "" << -1;
  // Four nodes have the indexes 0 to 3, so 4 names none. Unlike a malformed number this does not
  // end the program: the message is set and the exit column is -1.
  QTest::newRow("past the last node") << "oneway item 4" << 4 << false << 2 << 0 << noItem << -1;
  // -1 is well-formed as a number, so the message is about the missing item, not about digits.
  QTest::newRow("negative") << "oneway item -1" << 4 << false << 2 << 0 << noItem << -1;
  QTest::newRow("reading stops at a missing item")
      << "oneway item 9 mastersynchronize item x" << 4 << false << 2 << 0 << noItem << -1;
  // Without the keyword the item keeps its 0, which is still checked against the node count: valid
  // with 4 nodes, refused with 0 in the next row.
  QTest::newRow("no item keyword: node 0") << "oneway a b" << 4 << true << 2 << 0 << "" << -1;
  QTest::newRow("no item keyword, empty tree")
      << "oneway a b" << 0 << false << 2 << 0 << noItem << -1;
  QTest::newRow("item 0 of an empty tree")
      << "oneway item 0" << 0 << false << 2 << 0 << noItem << -1;
}

void CommandLineTest::parse() {
  QFETCH(QString, args);
  QFETCH(int, nodeCount);
  QFETCH(bool, automated);
  QFETCH(int, method);
  QFETCH(int, item);
  QFETCH(QString, message);
  QFETCH(int, exitCode);
  const bq::CommandLine result = bq::ParseCommandLine(Split(args), nodeCount);
  QCOMPARE(result.Automated, automated);
  QCOMPARE(result.CommandMethod, method);
  QCOMPARE(result.CommandItem, item);
  QCOMPARE(QString::fromStdString(result.Message), message);
  QCOMPARE(result.EndProgram, exitCode >= 0);
  // A row's -1 is a marker and not an expected ExitCode, so the code is compared just where the
  // program ends.
  if (exitCode >= 0)
    QCOMPARE(result.ExitCode, exitCode);
}

void CommandLineTest::usageMessageIsTheFourTexts() {
  // Compared byte for byte, including the tab before "of" and the space at the very end.
  QCOMPARE(QByteArray(bq::kUsageMessage),
           QByteArray("Not enough args for automated synchronize.\nArguments are:\n"
                      "<Bramblequist.exe> <method> item <number>\n"
                      "Where <method> is either: oneway, bothways, or mastersynchronize. "
                      "<Number> is the item counting from the top\tof the projects index.\n"
                      "Example: c:\\tools\\Bramblequist.exe mastersynchronize item 3 "));
}

void CommandLineTest::startPressesTheMethodsButtonOnTheItem_data() {
  QTest::addColumn<QString>("args");
  QTest::addColumn<int>("selected");  // -1: nothing selected
  QTest::addColumn<bq::CommandButton>("pressed");
  QTest::addColumn<bool>("buttonAccepts");  // the button's own check of the node
  QTest::newRow("full") << "fullsynchronize item 1" << 1 << bq::CommandButton::kFullSyncBothWays
                        << true;
  QTest::newRow("one way") << "oneway item 2" << 2 << bq::CommandButton::kDisplayStatus << true;
  QTest::newRow("master") << "item 3 mastersynchronize" << 3 << bq::CommandButton::kButton3 << true;
  QTest::newRow("the button refuses the node")
      << "oneway item 0" << 0 << bq::CommandButton::kDisplayStatus << false;
  QTest::newRow("no method: selected, nothing pressed")
      << "bothways item 3" << 3 << bq::CommandButton::kNone << true;
  // Item 7 is outside the 4 nodes the test passes, so the line is not automated and neither
  // callback runs.
  QTest::newRow("not automated") << "oneway item 7" << -1 << bq::CommandButton::kNone << true;
}

void CommandLineTest::startPressesTheMethodsButtonOnTheItem() {
  QFETCH(QString, args);
  QFETCH(int, selected);
  QFETCH(bq::CommandButton, pressed);
  QFETCH(bool, buttonAccepts);
  int selectedNode = -1;
  std::vector<bq::CommandButton> presses;
  // The first callback selects a node, the second presses a button. The press is recorded before
  // the answer is given, so a refused press still shows up in presses.
  const bq::UnattendedTarget target{[&](int32_t index) {
                                      selectedNode = index;
                                      return true;
                                    },
                                    [&](bq::CommandButton button) {
                                      presses.push_back(button);
                                      return buttonAccepts;
                                    }};
  const bq::CommandLine commandLine = bq::ParseCommandLine(Split(args), 4);
  const bq::UnattendedStart start = bq::StartUnattended(commandLine, target);
  QCOMPARE(start.pressed, pressed);
  // Only a run that started will end the program.
  QCOMPARE(start.runStarted, pressed != bq::CommandButton::kNone && buttonAccepts);
  QCOMPARE(selectedNode, selected);
  QCOMPARE(presses.size(), size_t(pressed == bq::CommandButton::kNone ? 0 : 1));
  if (!presses.empty())
    QCOMPARE(presses.front(), pressed);
}

// The test needs no application object. The .moc include below is required because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_APPLESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
