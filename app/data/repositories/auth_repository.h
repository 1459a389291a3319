#pragma once
// Owns the signed-in session for the whole run: reads the saved one once, keeps it in memory and
// in the secret store, announces every change, hands out access tokens (one shared refresh when
// they near expiry), signs in and out, and deletes the account.
#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/models/session.h"
#include "data/remote/auth_api.h"
#include "data/repositories/device_identity.h"
#include "data/repositories/secure_token_storage.h"

namespace kestrava {

using MaybeSession = std::optional<Session>;

namespace auth_repository_detail {
// One asynchronous read or refresh shared by everyone waiting for it.
class SessionFlight : public QObject {
  Q_OBJECT
 public:
  bool done = false;
  MaybeSession result;
  std::exception_ptr error;
  void finish() {
    done = true;
    emit finished();
  }
 signals:
  void finished();
};
}  // namespace auth_repository_detail

class AuthRepository : public QObject {
  Q_OBJECT
 public:
  using Clock = std::function<QDateTime()>;

  AuthRepository(AuthApi& api, SecureTokenStorage& storage, DeviceIdentity& deviceIds, Clock now = {},
                 QObject* parent = nullptr);
  ~AuthRepository() override;

  // Waits for the one read of the saved session, then answers the current session. A failing
  // secret store fails this and every operation that waits for it.
  QCoro::Task<MaybeSession> restore();
  // The current session, without waiting; nothing until restored and while signed out.
  const MaybeSession& session() const { return session_; }
  // True once the saved session was read (or its read failed).
  bool restored() const { return restore_ && restore_->done; }

  // The access token, refreshed first when it expires within 60 s; nothing when nobody is
  // signed in or a refused refresh signed the user out.
  QCoro::Task<std::optional<QString>> accessToken();
  // Signs in with a one-time code; a taken device id is renewed and the code verified once more.
  QCoro::Task<Session> verify(QString code, QString phone);
  QCoro::Task<> requestCode(QString phone);
  // Logs out on the server (its failures ignored), then clears the session.
  QCoro::Task<> signOut();
  QCoro::Task<DeletedAccount> deleteAccount(QString code);
  // Replaces the session's shop list; nothing when nobody is signed in.
  QCoro::Task<> setShops(std::vector<ShopChoice> shops);
  // Waits for a refresh in flight (ignoring its failure), then refreshes once more.
  QCoro::Task<MaybeSession> refreshNow();
  // The token to re-send a call with after the server refused `refused`.
  QCoro::Task<std::optional<QString>> renewAfterRejected(QString refused);

  // A change of this device's shop on the server (select, create). The server takes a call's shop
  // from the device, not from the call, so from begin to end no call meant for a shop's book may
  // go out: the shop repository brackets its call with
  //   beginShopChange(); (calls in flight end); send; shopChangeAnswered(); refresh; endShopChange();
  // From begin until a refresh sent after the answer has come back, the session's shop is in
  // doubt (the call may have landed although it failed here).
  void beginShopChange();
  void shopChangeAnswered();
  void endShopChange();
  bool shopChanging() const { return shopChanges_ > 0; }
  bool shopInDoubt() const { return shopInDoubt_; }
  // Completes once no shop change is under way.
  QCoro::Task<> shopChangesEnded();
  // A refresh (one shared with others in flight) to learn the device's shop while it is in doubt.
  QCoro::Task<> learnShop();

 signals:
  // After every change of the session: the new session, or nothing after sign-out.
  void changed(const kestrava::MaybeSession& session);
  void shopChangeEnded();

 private:
  QCoro::Task<MaybeSession> refreshShared();
  QCoro::Task<> runRefresh(std::shared_ptr<auth_repository_detail::SessionFlight> flight);
  QCoro::Task<> runRestore(std::shared_ptr<auth_repository_detail::SessionFlight> flight);
  QCoro::Task<MaybeSession> doRefresh();
  // The one place where the session changes: the store first, then memory and the announcement,
  // so memory never holds what the store does not.
  QCoro::Task<> set(MaybeSession next);

  AuthApi& api_;
  SecureTokenStorage& storage_;
  DeviceIdentity& deviceIds_;
  Clock now_;
  MaybeSession session_;
  bool setSinceStart_ = false;
  std::shared_ptr<auth_repository_detail::SessionFlight> restore_;
  std::shared_ptr<auth_repository_detail::SessionFlight> refresh_;
  int shopChanges_ = 0;
  // Shop calls sent and not yet answered.
  int shopCallsOpen_ = 0;
  bool shopInDoubt_ = false;
  // Moves on at every begin and answer, so a refresh can tell it was sent after both.
  uint64_t shopEpoch_ = 0;
};

}  // namespace kestrava
