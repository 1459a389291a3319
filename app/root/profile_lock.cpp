#include "root/profile_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <qcoro/qcorolocalsocket.h>

#include "data/private_files.h"

namespace kestrava {

namespace {
constexpr QByteArrayView kAsk = "forward\n";
constexpr QByteArrayView kDone = "done\n";
// A running copy answers at once from its event loop; this bound only ends a start whose
// holder hangs.
constexpr int kAnswerMs = 15000;

#ifndef _WIN32
// The socket's name inside the profile folder.
constexpr char kSocketName[] = "kestrava.socket";

// Whether the other end of a connected local socket runs as this user. Only the user can reach
// the folder, so a peer of another user means something else took the place.
bool peerIsThisUser(qintptr descriptor) {
  if (descriptor < 0) return false;
#ifdef SO_PEERCRED
  struct ucred peer {};
  socklen_t size = sizeof peer;
  if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == ::geteuid();
#else
  uid_t uid = 0;
  gid_t gid = 0;
  if (::getpeereid(static_cast<int>(descriptor), &uid, &gid) != 0) return false;
  return uid == ::geteuid();
#endif
}

// Whether a socket path fits in sockaddr_un; Qt's private listening adds a folder of 6 letters
// and "/s" beside the name while it binds.
bool fitsSocketAddress(const QString& path) {
  return QFile::encodeName(path).size() + 8 < static_cast<qsizetype>(sizeof(sockaddr_un{}.sun_path));
}
#endif
}  // namespace

ProfileLock::ProfileLock(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

ProfileLock::~ProfileLock() = default;

QString ProfileLock::serverName(const QString& folder) {
  QString path = QFileInfo(folder).canonicalFilePath();
  if (path.isEmpty()) path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
#ifdef _WIN32
  path = path.toLower();
  const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  return QStringLiteral("kestrava-") + QString::fromLatin1(hash);
#else
  // In the profile folder, which the lock makes this user's alone (0700): no other user can take
  // the name first, as one can in the shared temporary folder.
  const QString inProfile = path + QLatin1Char('/') + QLatin1String(kSocketName);
  if (fitsSocketAddress(inProfile)) return inProfile;
  // A profile too deep for a socket's name: the user's runtime folder, which Qt gives only when
  // it is the user's own and 0700.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) return {};
  const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  const QString inRuntime = runtime + QStringLiteral("/kestrava-") + QString::fromLatin1(hash);
  return fitsSocketAddress(inRuntime) ? inRuntime : QString();
#endif
}

bool ProfileLock::take() {
  // The folder holds the device id, the lock and the socket: this user's alone.
  const bool privateFolder = makePrivateFolder(folder_);
  const QString lockFile = QDir(folder_).filePath(QString::fromLatin1(kLockFileName));
  lock_ = std::make_unique<QLockFile>(lockFile);
  // Held as long as this copy runs; only a lock whose process is gone counts as stale.
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    const bool held = lock_->error() == QLockFile::LockFailedError;
    lock_.reset();
    if (held) return false;
  }
  // QLockFile makes its file under the umask.
  if (lock_) narrowToOwner(lockFile);
  if (privateFolder) {
    listen();
  } else {
    qWarning("The profile folder %s is not this user's own; a later start cannot reach this copy",
             qUtf8Printable(folder_));
  }
  return true;
}

void ProfileLock::listen() {
  const QString name = serverName(folder_);
  if (name.isEmpty()) {
    qWarning("No private place for the socket of %s; a later start cannot reach this copy", qUtf8Printable(folder_));
    return;
  }
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    // A socket left by a copy that was killed: the lock says it is ours now.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) {
      qWarning("Could not listen at %s (%s); a later start cannot reach this copy", qUtf8Printable(name),
               qUtf8Printable(server_->errorString()));
      return;
    }
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
#ifndef _WIN32
      if (!peerIsThisUser(socket->socketDescriptor())) {
        socket->abort();
        continue;
      }
#endif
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
  const QString name = serverName(folder);
  if (name.isEmpty()) co_return false;
  QLocalSocket socket;
  socket.connectToServer(name);
  // No socket of that name, or refused: known at once.
  if (socket.state() == QLocalSocket::UnconnectedState) co_return false;
  if (!co_await qCoro(socket).waitForConnected(kAnswerMs)) co_return false;
#ifndef _WIN32
  // Nothing is said to, nor believed from, a listener of another user.
  if (!peerIsThisUser(socket.socketDescriptor())) {
    qWarning("The socket at %s belongs to another user; it was not asked", qUtf8Printable(name));
    co_return false;
  }
#endif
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
