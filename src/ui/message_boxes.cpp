/*
 * Raises the main window's modal boxes, or answers them without opening one. A box's text first
 * goes through Shown(text), which records it, runs the callback and returns an answer if a script
 * or the offscreen platform supplies one. A QMessageBox opens only when that returns nullopt, and
 * the pressed button is then mapped to a BoxAnswer.
 */
#include "ui/message_boxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <memory>
#include <optional>

namespace bq {
namespace {

bool Headless() {
  return QGuiApplication::platformName() == QLatin1String("offscreen");
}

}  // namespace

std::optional<BoxAnswer> MessageBoxes::Shown(const std::string& text) {
  shown_.push_back(text);
  // Runs before answers_ is read, so with an empty queue a SetNextAnswer made inside the callback
  // still answers this box.
  if (onShown_)
    onShown_(text);
  // Comes before the platform check, so a scripted answer wins even offscreen. Each box takes one
  // entry from the front.
  if (!answers_.empty()) {
    const BoxAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  if (Headless()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return BoxAnswer::kAbort;
  }
  return std::nullopt;
}

void MessageBoxes::Information(const std::string& text) {
  // Tests whether there is an answer, not which one: kAbort returns here too. The answer is
  // dropped, so an information box uses up a scripted entry.
  if (Shown(text))
    return;
  QMessageBox::information(parent_, QStringLiteral("Bramblequist"), QString::fromLocal8Bit(text));
}

BoxAnswer MessageBoxes::AbortRetryIgnore(const std::string& text) {
  if (const std::optional<BoxAnswer> answer = Shown(text))
    return *answer;
  std::unique_ptr<QMessageBox> box(NewAbortRetryIgnoreBox(parent_, QString::fromLocal8Bit(text)));
  box->exec();
  return AnswerOf(*box);
}

BoxAnswer MessageBoxes::Question(const std::string& text, int agree, int refuse) {
  if (const std::optional<BoxAnswer> answer = Shown(text))
    return *answer;
  const auto yes = static_cast<QMessageBox::StandardButton>(agree);
  const auto no = static_cast<QMessageBox::StandardButton>(refuse);
  const auto pressed = QMessageBox::question(parent_, QStringLiteral("Bramblequist"),
                                             QString::fromLocal8Bit(text), yes | no, no);
  // Whatever is not the agreeing button counts as a refusal.
  return pressed == yes ? BoxAnswer::kOk : BoxAnswer::kAbort;
}

BoxAnswer MessageBoxes::Confirm(const std::string& text) {
  return Question(text, QMessageBox::Ok, QMessageBox::Cancel);
}

BoxAnswer MessageBoxes::YesNo(const std::string& text) {
  return Question(text, QMessageBox::Yes, QMessageBox::No);
}

QMessageBox* NewAbortRetryIgnoreBox(QWidget* parent, const QString& text) {
  auto* box =
      new QMessageBox(QMessageBox::Warning, QStringLiteral("Bramblequist"), text,
                      QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, parent);
  box->setDefaultButton(QMessageBox::Abort);
  // Escape and the title bar's close press this button, never shown, instead of Abort:
  // a box closed without an answer only passes its row over.
  QPushButton* closed = box->addButton(QMessageBox::Cancel);
  closed->hide();
  box->setEscapeButton(closed);
  return box;
}

BoxAnswer AnswerOf(const QMessageBox& box) {
  // Escape presses the hidden Cancel, which has no case of its own and so ends in the default,
  // kOk.
  switch (box.standardButton(box.clickedButton())) {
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
