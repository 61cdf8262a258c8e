#pragma once

namespace bq {

// Keeps Qt's remarks about what the offscreen platform cannot do off standard error:
// an unattended run has no window manager to pass size hints to, and a scheduler mails
// or logs every line of standard error as a failure. Every other message goes on to the
// handler that was installed before. Call once, on the main thread, before the
// QApplication is made.
void QuietOffscreenPlatformNoise();

}  // namespace bq
