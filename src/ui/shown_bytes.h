#pragma once

#include <QString>
#include <string>

class QLineEdit;

namespace bq {

// Byte strings (paths, masks, captions) shown in Qt text controls. A text that is not
// valid UTF-8 shows with replacement characters, which name another file; so what was
// shown comes back as the bytes it was made from for as long as the user leaves the
// text as shown, and as the user's own text once it was changed. UI thread only.

// The bytes of a text the user typed, in the encoding names are stored in.
std::string ToBytes(const QString& text);

// The text to show for `bytes`.
QString ShownText(const std::string& bytes);

// `bytes` when `text` is still ShownText(bytes); otherwise the bytes of `text`, where
// its unchanged beginning and end keep the bytes they showed.
std::string KeptBytes(const std::string& bytes, const QString& text);

// Shows `bytes` in `field` and remembers them with it.
void SetFieldBytes(QLineEdit* field, const std::string& bytes);
// What `field` holds as bytes: those of SetFieldBytes while the text is unchanged.
std::string FieldBytes(const QLineEdit* field);

}  // namespace bq
