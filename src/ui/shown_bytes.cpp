#include "ui/shown_bytes.h"

#include <QByteArray>
#include <QLineEdit>
#include <QVariant>

namespace bq {
namespace {

// The bytes a field was last given, kept on the field itself so that every writer and
// reader of it agrees.
constexpr char kBytesProperty[] = "bqShownBytes";

}  // namespace

QString ShownText(const std::string& bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string KeptBytes(const std::string& bytes, const QString& text) {
  if (text == ShownText(bytes))
    return bytes;
  return text.toLocal8Bit().toStdString();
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
