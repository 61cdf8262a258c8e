/*
 * Installs a Qt message handler that swallows one exact warning and forwards other messages.
 */
#include "app/platform_noise.h"

#include <QString>
#include <QtGlobal>

namespace bq {
namespace {

QtMessageHandler previousHandler = nullptr;

void DropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Type and entire text must match; a longer or reworded message passes through.
  if (type == QtWarningMsg &&
      text == QLatin1String("This plugin does not support propagateSizeHints()")) {
    return;
  }
  if (previousHandler != nullptr)
    previousHandler(type, context, text);
}

}  // namespace

void QuietOffscreenPlatformNoise() {
  previousHandler = qInstallMessageHandler(DropPlatformNoise);
}

}  // namespace bq
