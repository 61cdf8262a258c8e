#include "app/single_window.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <sys/un.h>

namespace bq {
namespace {

constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaiseAnswer[] = "raised\n";
// A window busy with a copy pumps its events a few times a second; one hung for longer
// than this has still received the request, and a second window must not open beside it.
constexpr int kAnswerWaitMs = 5000;
constexpr int kConnectWaitMs = 2000;

}  // namespace

QString SingleWindowSocketPath(const std::string& runtimeDir, const std::string& tmpDir,
                               const std::string& dataDir, unsigned userId) {
  // The data directory in full could pass the length a socket's name may have.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(dataDir), QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  const QString name = QStringLiteral("bramblequist-window-") + QString::fromLatin1(digest);
  // A socket cannot be made under a name longer than its address holds: every start
  // would then open a window of its own. Such a directory is passed over.
  const auto fits = [](const QString& path) {
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
  };
  const QString inRuntimeDir = QString::fromStdString(runtimeDir) + QLatin1Char('/') + name;
  if (!runtimeDir.empty() && fits(inRuntimeDir))
    return inRuntimeDir;
  // A shared directory: the user's id keeps one user's window from answering another's.
  const QString shared = QStringLiteral("/bramblequist-") + QString::number(userId) +
                         QLatin1Char('-') + QString::fromLatin1(digest);
  const QString inTmpDir = QString::fromStdString(tmpDir) + shared;
  if (!tmpDir.empty() && fits(inTmpDir))
    return inTmpDir;
  return QStringLiteral("/tmp") + shared;
}

SingleWindow::SingleWindow(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)) {}

SingleWindow::~SingleWindow() = default;

bool SingleWindow::HandOverToRunning() {
  QLockFile lock(path_ + QStringLiteral(".lock"));
  // Without the lock the check is made alone: at worst two windows, as before.
  lock.lock();
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (socket.waitForConnected(kConnectWaitMs)) {
    socket.write(kRaiseRequest);
    socket.waitForBytesWritten(kConnectWaitMs);
    socket.waitForReadyRead(kAnswerWaitMs);
    return true;
  }
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleWindow::Answer);
  if (server_->listen(path_))
    return false;
  // Nobody answered under the lock: the socket is what a process that ended left.
  QLocalServer::removeServer(path_);
  if (!server_->listen(path_))
    server_.reset();
  return false;
}

void SingleWindow::Answer() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine())
        return;
      if (socket->readLine() != kRaiseRequest)
        return;
      if (onRaise_)
        onRaise_();
      socket->write(kRaiseAnswer);
      socket->flush();
    });
  }
}

}  // namespace bq
