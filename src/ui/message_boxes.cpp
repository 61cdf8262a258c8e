#include "ui/message_boxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

namespace bq {
namespace {

bool Headless() {
  return QGuiApplication::platformName() == QLatin1String("offscreen");
}

}  // namespace

bool MessageBoxes::Scripted(BoxAnswer* answer) {
  if (answers_.empty())
    return false;
  *answer = answers_.front();
  answers_.pop_front();
  return true;
}

void MessageBoxes::Information(const std::string& text) {
  shown_.push_back(text);
  if (onShown_)
    onShown_(text);
  BoxAnswer answer;
  if (Scripted(&answer))
    return;
  if (Headless()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  QMessageBox::information(parent_, QStringLiteral("Bramblequist"), QString::fromLocal8Bit(text));
}

BoxAnswer MessageBoxes::AbortRetryIgnore(const std::string& text) {
  shown_.push_back(text);
  if (onShown_)
    onShown_(text);
  BoxAnswer answer;
  if (Scripted(&answer))
    return answer;
  if (Headless()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return BoxAnswer::kAbort;
  }
  const auto button = QMessageBox::warning(
      parent_, QStringLiteral("Bramblequist"), QString::fromLocal8Bit(text),
      QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Abort);
  switch (button) {
    case QMessageBox::Abort:
      return BoxAnswer::kAbort;
    case QMessageBox::Retry:
      return BoxAnswer::kRetry;
    case QMessageBox::Ignore:
      return BoxAnswer::kIgnore;
    default:
      return BoxAnswer::kOk;
  }
}

}  // namespace bq
