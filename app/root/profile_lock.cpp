#include "root/profile_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <qcoro/qcorolocalsocket.h>

namespace kestrava {

namespace {
constexpr QByteArrayView kAsk = "forward\n";
constexpr QByteArrayView kDone = "done\n";
// A running copy answers at once from its event loop; this bound only ends a start whose
// holder hangs.
constexpr int kAnswerMs = 15000;
}  // namespace

ProfileLock::ProfileLock(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

ProfileLock::~ProfileLock() = default;

QString ProfileLock::serverName(const QString& folder) {
  QString path = QFileInfo(folder).canonicalFilePath();
  if (path.isEmpty()) path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
#ifdef _WIN32
  path = path.toLower();
#endif
  const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  const QString name = QStringLiteral("kestrava-") + QString::fromLatin1(hash);
#ifdef _WIN32
  return name;
#else
  // In the user's own runtime folder (0700), where no other user can take the name first.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? name : runtime + QLatin1Char('/') + name;
#endif
}

bool ProfileLock::take() {
  QDir().mkpath(folder_);
  lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(QString::fromLatin1(kLockFileName)));
  // Held as long as this copy runs; only a lock whose process is gone counts as stale.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    const bool held = lock_->error() == QLockFile::LockFailedError;
    lock_.reset();
    if (held) return false;
  }
  listen();
  return true;
}

void ProfileLock::listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = serverName(folder_);
  if (!server_->listen(name)) {
    // A socket left by a copy that was killed: the lock says it is ours now.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) return;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
          // Anything longer than the one question is not a start of this program.
          if (socket->bytesAvailable() > 64) socket->abort();
          return;
        }
        const QByteArray line = socket->readLine(64);
        if (line != kAsk) {
          socket->abort();
          return;
        }
        emit comeForwardAsked();
        socket->write(kDone.data(), kDone.size());
        socket->disconnectFromServer();
      });
    }
  });
}

QCoro::Task<bool> ProfileLock::askHolderToComeForward(QString folder) {
  QLocalSocket socket;
  socket.connectToServer(serverName(folder));
  // No socket of that name, or refused: known at once.
  if (socket.state() == QLocalSocket::UnconnectedState) co_return false;
  if (!co_await qCoro(socket).waitForConnected(kAnswerMs)) co_return false;
  socket.write(kAsk.data(), kAsk.size());
  QByteArray answer;
  while (!answer.contains('\n') && answer.size() < 64) {
    const bool more = co_await qCoro(socket).waitForReadyRead(kAnswerMs);
    // The answer may come with the holder's hang-up.
    answer += socket.readAll();
    if (!more) break;
  }
  co_return answer.startsWith(kDone);
}

}  // namespace kestrava
