#pragma once
// One running copy per profile (the preferences folder, this user's alone): a lock file in the
// folder, and a local socket there, through which a later start asks the running copy to bring
// its window forward instead of opening the book a second time. Either end talks only to a peer
// of the same user.
#include <QObject>
#include <QString>

#include <memory>

#include <qcoro/qcorotask.h>

class QLocalServer;
class QLockFile;

namespace kestrava {

class ProfileLock : public QObject {
  Q_OBJECT
 public:
  // The lock file's name inside the profile folder.
  static constexpr const char* kLockFileName = "kestrava.lock";

  explicit ProfileLock(QString folder, QObject* parent = nullptr);
  ~ProfileLock() override;

  // Makes the profile folder private (0700), takes the profile for this process and listens for
  // later starts. False when a running copy holds it; a lock left by a copy that is no longer
  // running is taken over. A folder where no lock can be written is not refused here (the
  // preferences step reports it); in a folder of another user nothing listens.
  bool take();

  // Asks the copy that holds the profile to bring its window forward; true once it said so.
  static QCoro::Task<bool> askHolderToComeForward(QString folder);

  // The local socket's name for a profile folder: "kestrava.socket" in it; where that path is too
  // long for a socket, a name from a hash of the folder's path in the user's runtime folder; empty
  // when there is neither. On Windows a pipe name from that hash.
  static QString serverName(const QString& folder);

 signals:
  // A later start on this profile asked for the window.
  void comeForwardAsked();

 private:
  void listen();

  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace kestrava
