#include "ui/shown_bytes.h"

#include <QByteArray>
#include <QLineEdit>
#include <QVariant>

namespace bq {
namespace {

// The bytes a field was last given, kept on the field itself so that every writer and
// reader of it agrees.
constexpr char kBytesProperty[] = "bqShownBytes";
// How far into a changed text its unchanged ends are looked for: the search grows with
// the square of the length.
constexpr size_t kLongestKeptText = 4096;

}  // namespace

std::string ToBytes(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

QString ShownText(const std::string& bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string KeptBytes(const std::string& bytes, const QString& text) {
  if (text == ShownText(bytes))
    return bytes;
  // The parts the edit left as they were keep their bytes: changing a pair's
  // destination must not re-spell its source. A part is kept when the bytes decode to
  // exactly what the text shows there; a prefix that ends inside a character decodes
  // otherwise and is passed over.
  size_t headBytes = 0;
  qsizetype headChars = 0;
  for (size_t n = 1; n <= bytes.size() && n <= kLongestKeptText; ++n) {
    const QString part = ShownText(bytes.substr(0, n));
    if (text.startsWith(part)) {
      headBytes = n;
      headChars = part.size();
    }
  }
  size_t tailBytes = 0;
  qsizetype tailChars = 0;
  const QString rest = text.mid(headChars);
  for (size_t n = 1; headBytes + n <= bytes.size() && n <= kLongestKeptText; ++n) {
    const QString part = ShownText(bytes.substr(bytes.size() - n));
    if (rest.endsWith(part)) {
      tailBytes = n;
      tailChars = part.size();
    }
  }
  std::string kept = bytes.substr(0, headBytes);
  kept += rest.left(rest.size() - tailChars).toLocal8Bit().toStdString();
  kept += bytes.substr(bytes.size() - tailBytes);
  return kept;
}

void SetFieldBytes(QLineEdit* field, const std::string& bytes) {
  field->setProperty(kBytesProperty, QByteArray::fromStdString(bytes));
  field->setText(ShownText(bytes));
}

std::string FieldBytes(const QLineEdit* field) {
  const QVariant kept = field->property(kBytesProperty);
  if (!kept.isValid())
    return field->text().toLocal8Bit().toStdString();
  return KeptBytes(kept.toByteArray().toStdString(), field->text());
}

}  // namespace bq
