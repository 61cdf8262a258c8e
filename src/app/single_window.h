#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace bq {

// Where the window of one user and one data directory listens: a socket named after
// the data directory in the user's runtime directory, or, without one (`runtimeDir`
// empty), under `tmpDir` (else /tmp) with the user's id in the name. A directory whose
// path leaves no room for the name in a socket's address counts as none.
QString SingleWindowSocketPath(const std::string& runtimeDir, const std::string& tmpDir,
                               const std::string& dataDir, unsigned userId);

// One window per user and data directory: the first window's process listens on the
// socket, and a later start hands over to it (the running window comes to the front)
// instead of opening a second window that would save its own projects over the first's.
// UI thread only; the listening ends with the object.
class SingleWindow : public QObject {
  Q_OBJECT

 public:
  explicit SingleWindow(QString socketPath, QObject* parent = nullptr);
  ~SingleWindow() override;

  // True when a running window took the request to come to the front (it answered, or
  // at least received it): this process is to end. False when none answered; this
  // object then listens, or, where the socket cannot be made, the program runs alone
  // as it always did. Check-and-listen is one step under a lock file beside the
  // socket, so two starts at once never both open a window.
  bool HandOverToRunning();

  // Runs on each later start's request, before it is answered.
  void SetOnRaiseRequest(std::function<void()> handler) { onRaise_ = std::move(handler); }

 private:
  void Answer();

  QString path_;
  std::unique_ptr<QLocalServer> server_;
  std::function<void()> onRaise_;
};

}  // namespace bq
