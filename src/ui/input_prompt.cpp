#include "ui/input_prompt.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>

#include "ui/shown_bytes.h"
#include "ui/widget_place.h"

namespace bq {

std::optional<std::string> InputPrompt::Ask(const std::string& title, const std::string& label,
                                            const std::string& initialText, int maxLength) {
  shown_.push_back({title, label, initialText, maxLength});
  if (!answers_.empty()) {
    std::optional<std::string> answer = std::move(answers_.front());
    answers_.pop_front();
    if (answer) {
      // Cut as the field would: by characters, not bytes.
      QString text = QString::fromLocal8Bit(*answer).left(maxLength);
      answer = ToBytes(text);
    }
    return answer;
  }
  if (QGuiApplication::platformName() == QLatin1String("offscreen"))
    return std::nullopt;
  QInputDialog dialog(parent_);
  dialog.setWindowTitle(QString::fromLocal8Bit(title));
  dialog.setLabelText(QString::fromLocal8Bit(label));
  dialog.setTextValue(QString::fromLocal8Bit(initialText));
  if (auto* field = dialog.findChild<QLineEdit*>()) {
    field->setMaxLength(maxLength);
    // A window manager cuts a title wider than its window; the dialog's layout sizes
    // the window from the field.
    constexpr int kDialogMargins = 24;
    field->setMinimumWidth(WidthForTitle(dialog.windowTitle()) - kDialogMargins);
  }
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  return ToBytes(dialog.textValue());
}

}  // namespace bq
