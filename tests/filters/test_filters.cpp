/*
 * Checks how filter texts are turned into mask records and how names are then tested against an
 * include and an exclude list. Conversion tests compare a readable form of each record, while
 * matching tests go through Passes, which converts both texts afresh for each name. The tables pin
 * down matching rules that differ from usual wildcards: a part is tried only at the first place
 * its first character occurs, and a tail need not end the name.
 */
#include <QtTest>

#include <cstddef>
#include <string>
#include <string_view>

#include "filters/mask_list.h"

namespace {

// Copies nothing, so the bytes must outlive the view. The length is taken from the array, not from
// a terminating zero.
std::string_view View(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString Quoted(const std::string& part) {
  return QStringLiteral("\"%1\"").arg(QString::fromStdString(part));
}

// One record as "Head" / [used Middle entries] / "Tail" / MiddleCount.
QString Describe(const bq::FilterRec& rec) {
  QStringList middles;
  // Only the first MiddleCount entries of Middle belong to the record, so the rest are not
  // printed.
  for (int i = 0; i < rec.MiddleCount; ++i) {
    middles << Quoted(rec.Middle[static_cast<std::size_t>(i)]);
  }
  // The three-string arg fills %1 to %3 in one pass, leaving %4 for the count.
  return QStringLiteral("%1 / [%2] / %3 / %4")
      .arg(Quoted(rec.Head), middles.join(QStringLiteral(", ")), Quoted(rec.Tail))
      .arg(rec.MiddleCount);
}

QStringList Describe(const bq::MaskList& masks) {
  QStringList out;
  for (const bq::FilterRec& rec : masks) {
    out << Describe(rec);
  }
  return out;
}

// The include list comes first in the call and the exclude list second; swapping them would turn
// the meaning of every row round.
bool Passes(const QByteArray& include, const QByteArray& exclude, const QByteArray& name) {
  const bq::MaskList includeMasks = bq::ConvertFilterMasks(View(include)).Masks;
  const bq::MaskList excludeMasks = bq::ConvertFilterMasks(View(exclude)).Masks;
  return bq::CheckFileWithFilters(View(name), includeMasks, excludeMasks);
}

}  // namespace

class TestFilters : public QObject {
  Q_OBJECT

 private slots:
  void convertsMasks_data();
  void convertsMasks();
  void eleventhStarEndsConversion();
  void usualTexts_data();
  void usualTexts();
  void checksFiles_data();
  void checksFiles();
};

void TestFilters::convertsMasks_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QStringList>("records");

  // "-" as a whole part means that the part sets no condition, so an empty text, "*" and "-" all
  // give the same record.
  QTest::newRow("empty") << QByteArray("") << QStringList{R"("-" / [] / "-" / 0)"};
  QTest::newRow("star") << QByteArray("*") << QStringList{R"("-" / [] / "-" / 0)"};
  QTest::newRow("dash") << QByteArray("-") << QStringList{R"("-" / [] / "-" / 0)"};
  // The ending "*.*" becomes a "-" middle and a "-" tail, so no dot is demanded of a name.
  QTest::newRow("star dot star") << QByteArray("*.*") << QStringList{R"("-" / ["-"] / "-" / 1)"};
  QTest::newRow("extension") << QByteArray("*.txt") << QStringList{R"("-" / [] / ".txt" / 0)"};
  QTest::newRow("lower-cased") << QByteArray("Test*.TXT")
                               << QStringList{R"("test" / [] / ".txt" / 0)"};
  // The text before the first star is the head, that after the last star the tail, and what lies
  // between goes to Middle.
  QTest::newRow("two stars") << QByteArray("a*b*c") << QStringList{R"("a" / ["b"] / "c" / 1)"};
  QTest::newRow("head then star dot star")
      << QByteArray("abc*.*") << QStringList{R"("abc" / ["-"] / "-" / 1)"};
  QTest::newRow("no star") << QByteArray("readme") << QStringList{R"("readme" / [] / "-" / 0)"};
  // Only the first mask's missing head becomes "-"; in later masks it stays empty. An empty head
  // matches as well, but the difference counts in exclude lists.
  QTest::newRow("later mask starts with star")
      << QByteArray("*.txt;*.doc")
      << QStringList{R"("-" / [] / ".txt" / 0)", R"("" / [] / ".doc" / 0)"};
  // The separator opens one more mask even with nothing after it, which adds an empty record.
  QTest::newRow("trailing separator")
      << QByteArray("*.bak;") << QStringList{R"("-" / [] / ".bak" / 0)", R"("" / [] / "-" / 0)"};
  // The "*.*" ending is judged at each mask's own end, not at the end of the text.
  QTest::newRow("star dot star before separator")
      << QByteArray("a*.*;b") << QStringList{R"("a" / ["-"] / "-" / 1)", R"("b" / [] / "-" / 0)"};
  // Ten stars cut the text into 11 parts: a head, 9 middles and a tail.
  QTest::newRow("ten stars are allowed")
      << QByteArray("a*b*c*d*e*f*g*h*i*j*k")
      << QStringList{R"("a" / ["b", "c", "d", "e", "f", "g", "h", "i", "j"] / "k" / 9)"};
}

void TestFilters::convertsMasks() {
  QFETCH(QByteArray, text);
  QFETCH(QStringList, records);

  const bq::MaskConversion conversion = bq::ConvertFilterMasks(View(text));
  QCOMPARE(Describe(conversion.Masks), records);
  QVERIFY(!conversion.TooManyStars);
}

// The second mask has 12 stars. At the eleventh its record is closed with 10 middles, "b" to "k",
// and a "-" tail; "l", "m" and the whole third mask are dropped, while the finished first mask is
// kept.
void TestFilters::eleventhStarEndsConversion() {
  const bq::MaskConversion conversion =
      bq::ConvertFilterMasks("*.txt;a*b*c*d*e*f*g*h*i*j*k*l*m;n*o*p*q*r*s*t*u*v*w*x*y*z");

  QVERIFY(conversion.TooManyStars);
  const QStringList expected{
      R"("-" / [] / ".txt" / 0)",
      R"("a" / ["b", "c", "d", "e", "f", "g", "h", "i", "j", "k"] / "-" / 10)"};
  QCOMPARE(Describe(conversion.Masks), expected);
}

// Each text once as the include text (exclude empty) and once as the exclude text (include
// empty). The match-everything texts let every file in and, as exclude texts, keep none out.
void TestFilters::usualTexts_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<bool>("passesAsInclude");
  QTest::addColumn<bool>("passesAsExclude");

  for (const char* text : {"", "*", "*.*", "-"}) {
    for (const char* name : {"a.doc", "README", ".profile"}) {
      QTest::addRow("\"%s\" on %s", text, name)
          << QByteArray(text) << QByteArray(name) << true << true;
    }
  }
  QTest::newRow("*.doc on a.doc") << QByteArray("*.doc") << QByteArray("a.doc") << true << false;
  // The tail ".doc" is found at the first dot and the "x" after it does not matter, so the mask
  // matches.
  QTest::newRow("*.doc on a.docx") << QByteArray("*.doc") << QByteArray("a.docx") << true << false;
  QTest::newRow("*.doc on a.doc.old")
      << QByteArray("*.doc") << QByteArray("a.doc.old") << true << false;
  // The first dot is followed by "b", so ".doc" fails there and the later dot is not tried. The
  // mask misses, which keeps the name out as include text and lets it through as exclude text.
  QTest::newRow("*.doc on a.b.doc")
      << QByteArray("*.doc") << QByteArray("a.b.doc") << false << true;
}

void TestFilters::usualTexts() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, name);
  QFETCH(bool, passesAsInclude);
  QFETCH(bool, passesAsExclude);

  QCOMPARE(Passes(text, "", name), passesAsInclude);
  // The empty include text lets every name in, so the result depends on the exclude text alone.
  QCOMPARE(Passes("", text, name), passesAsExclude);
}

void TestFilters::checksFiles_data() {
  QTest::addColumn<QByteArray>("include");
  QTest::addColumn<QByteArray>("exclude");
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<bool>("passes");

  // The name is a QByteArray rather than a literal so that rows can build long names.
  auto row = [](const char* rowName, const char* include, const char* exclude,
                const QByteArray& name, bool passes) {
    QTest::newRow(rowName) << QByteArray(include) << QByteArray(exclude) << name << passes;
  };

  // The tail is found at the first occurrence of its first character and is not tied to the end.
  row("tail plain", "*.txt", "", "a.txt", true);
  row("tail ignores case", "*.txt", "", "README.TXT", true);
  row("tail need not end the name", "*.txt", "", "a.txtold", true);
  row("tail at the first character", "*.txt", "", ".txt", true);
  row("tail no back-tracking", "*.txt", "", "a.b.txt", false);
  row("tail missing", "*.txt", "", "txt", false);
  row("star c on abc", "*c", "", "abc", true);
  row("star c on c", "*c", "", "c", true);
  row("a star c on ac", "a*c", "", "ac", true);
  row("a star c on abc", "a*c", "", "abc", true);
  // The head uses up the only "a", and the tail is searched for after it.
  row("tail searched after the head", "a*a", "", "a", false);
  // The first "a" is at index 0, where "aa" differs from "ab"; the match at index 1 is never
  // tried.
  row("middle no back-tracking", "*ab*", "", "aab", false);
  // The middle "ab" matches at index 0 and the tail "b" is still found at index 1, inside it. Only
  // the head is stepped over in full.
  row("parts may overlap", "*ab*b", "", "ab", true);
  row("empty middle", "a**b", "", "axb", true);
  row("empty middle adjacent", "a**b", "", "ab", true);
  // The empty middle asks for nothing, but "b" must still occur after the head.
  row("empty middle needs the tail", "a**b", "", "ax", false);

  // Without "*" a mask is a prefix test.
  row("prefix equal", "readme", "", "readme", true);
  row("prefix longer name", "readme", "", "readme.txt", true);
  row("prefix shorter name", "readme", "", "read", false);

  row("star dot star with dot", "*.*", "", "a.b", true);
  row("star dot star without dot", "*.*", "", "ab", true);
  row("head star dot star without dot", "abc*.*", "", "abc", true);
  row("head star dot star with dot", "abc*.*", "", "abcdef.txt", true);
  row("head star dot star other head", "abc*.*", "", "xabc.txt", false);

  row("later include mask", "*.txt;*.doc", "", "a.doc", true);
  row("no include mask", "*.txt;*.doc", "", "a.bak", false);

  // An empty mask matches every name.
  row("trailing separator include", "*.bak;", "", "a.txt", true);
  row("trailing separator exclude", "", "*.bak;", "a.txt", false);
  row("doubled separator include", "*.bak;;*.tmp", "", "x.doc", true);
  row("doubled separator exclude", "", "*.bak;;*.tmp", "x.doc", false);
  // The later "*" has an empty head instead of "-", so it is applied as a real mask and keeps
  // every name out.
  row("later exclude mask starts with star", "", "*.bak;*", "a.txt", false);

  row("exclude matches", "*", "*.bak", "a.bak", false);
  row("exclude misses", "*", "*.bak", "a.txt", true);
  row("dash later in exclude", "", "*.bak;-", "a.txt", false);
  // A first exclude mask without any condition switches the whole list off, so even the "*.bak"
  // after it has no effect. One place later, as in the row above, "-" excludes everything.
  row("dash first in exclude", "", "-;*.bak", "a.bak", true);
  row("star dash star exclude", "", "*-*", "a-b.bak", true);
  // The exclude text "-" would keep nothing out; the name already fails because no include mask
  // matches.
  row("include decides before exclude", "*.txt", "-", "a.doc", false);

  // "-" is the marker only as a whole part.
  row("dash inside a head", "a-b*", "", "a-bc", true);
  row("dash inside a head other name", "a-b*", "", "abc", false);
  // Here the dash is the whole head and thus the marker, so the name need not start with one.
  row("dash head", "-*", "", "anything", true);
  row("star dash star include", "*-*", "", "x", true);

  row("question mark literal", "a?c", "", "a?c", true);
  row("question mark not a wildcard", "a?c", "", "abc", false);

  // Only ASCII letters are lower-cased. The bytes C9 and E9 are a capital and its small letter in
  // Latin-1, yet they count as different.
  row("non-ASCII bytes not folded", "\xC9*", "", "\xE9.txt", false);
  row("non-ASCII bytes equal", "\xC9*", "", "\xC9.TXT", true);
  row("name longer than 255 bytes", "*.txt", "", QByteArray(300, 'A') + ".TXT", true);
  // The name is 304 bytes long and its tail starts at index 300, so the search has to go past byte
  // 255 to find it.
  row("name longer than 255 bytes excluded", "", "a*.txt", QByteArray(300, 'A') + ".TXT", false);
}

void TestFilters::checksFiles() {
  QFETCH(QByteArray, include);
  QFETCH(QByteArray, exclude);
  QFETCH(QByteArray, name);
  QFETCH(bool, passes);

  QCOMPARE(Passes(include, exclude, name), passes);
}

QTEST_APPLESS_MAIN(TestFilters)

#include "test_filters.moc"
