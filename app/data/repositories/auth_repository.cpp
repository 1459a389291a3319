/*
 * Keeps one in-memory session in step with the secret store and lets concurrent callers share a
 * single read and a single refresh. Token requests first go through restore, then, when the token
 * is too old or was refused, through refreshShared into doRefresh. Sign-in, sign-out, refresh and
 * shop list updates all end in set. The session can change during a co_await, so doRefresh copies
 * it before waiting and compares afterwards. The shop counters decide whether a refresh's answer
 * may settle which shop the device is on.
 */
#include "data/repositories/auth_repository.h"

#include <qcoro/qcorosignal.h>

namespace kestrava {

namespace {

QCoro::Task<MaybeSession> awaitFlight(std::shared_ptr<auth_repository_detail::SessionFlight> f) {
  // The signal is emitted once, so a caller arriving after it must see `done` and skip the wait,
  // or it would never resume.
  if (!f->done) co_await qCoro(f.get(), &auth_repository_detail::SessionFlight::finished);
  if (f->error) std::rethrow_exception(f->error);
  // A copy: QCoro's co_return of a non-const lvalue moves from it, and others share this result.
  MaybeSession result = f->result;
  co_return result;
}

// The same signed-in session (a refresh keeps user, device and refresh token until it stores).
bool sameSession(const MaybeSession& a, const Session& b) {
  // No session at all compares as different, so a sign-out during a refresh is noticed too.
  return a && a->userId == b.userId && a->deviceId == b.deviceId && a->refreshToken == b.refreshToken;
}

}  // namespace

AuthRepository::AuthRepository(AuthApi& api, SecureTokenStorage& storage, DeviceIdentity& deviceIds, Clock now,
                               QObject* parent)
    : QObject(parent), api_(api), storage_(storage), deviceIds_(deviceIds), now_(std::move(now)) {
  if (!now_) now_ = [] { return QDateTime::currentDateTime(); };
}

AuthRepository::~AuthRepository() = default;

QCoro::Task<> AuthRepository::runRestore(std::shared_ptr<auth_repository_detail::SessionFlight> f) {
  try {
    MaybeSession read = co_await storage_.read();
    // A sign-in that finished first is newer than what was saved.
    if (!setSinceStart_) session_ = read;
    f->result = session_;
  } catch (...) {
    f->error = std::current_exception();
  }
  f->finish();
}

// The flight is never reset: the store is read once, and a failed read is rethrown to later
// callers as well.
QCoro::Task<MaybeSession> AuthRepository::restore() {
  if (!restore_) {
    restore_ = std::make_shared<auth_repository_detail::SessionFlight>();
    runRestore(restore_);
  }
  co_await awaitFlight(restore_);
  // Taken from session_ and not from the flight, because a sign-in, refresh or sign-out may have
  // replaced what was read.
  MaybeSession current = session_;
  co_return current;
}

QCoro::Task<> AuthRepository::set(MaybeSession next) {
  if (next) {
    // If the store throws here, memory stays as it was and no change is announced.
    co_await storage_.write(*next);
  } else {
    co_await storage_.clear();
  }
  setSinceStart_ = true;
  session_ = next;
  emit changed(session_);
}

QCoro::Task<std::optional<QString>> AuthRepository::accessToken() {
  const MaybeSession s = co_await restore();
  if (!s) co_return std::nullopt;
  // With the clock at 12:00:00, a token expiring at 12:01:00 is refreshed and one expiring at
  // 12:01:01 is handed out.
  if (s->accessExpiresAt > now_().addSecs(60)) co_return s->accessToken;
  const MaybeSession fresh = co_await refreshShared();
  if (!fresh) co_return std::nullopt;
  co_return fresh->accessToken;
}

QCoro::Task<> AuthRepository::runRefresh(std::shared_ptr<auth_repository_detail::SessionFlight> f) {
  try {
    f->result = co_await doRefresh();
  } catch (...) {
    f->error = std::current_exception();
  }
  // Cleared before finish() wakes the waiters, so one that asks again starts a new refresh and
  // does not join this completed one.
  if (refresh_ == f) refresh_.reset();
  f->finish();
}

QCoro::Task<MaybeSession> AuthRepository::refreshShared() {
  std::shared_ptr<auth_repository_detail::SessionFlight> f = refresh_;
  if (!f) {
    f = std::make_shared<auth_repository_detail::SessionFlight>();
    // Stored before the run starts, because the coroutine executes at once and might finish
    // without suspending; its reset must find this flight.
    refresh_ = f;
    runRefresh(f);
  }
  co_return co_await awaitFlight(f);
}

QCoro::Task<MaybeSession> AuthRepository::doRefresh() {
  if (!session_) co_return std::nullopt;
  const Session started = *session_;
  // Begin and answer each advance the epoch, say from 0 to 1 to 2. A refresh started at 1 cannot
  // settle the shop: either the call is still open or the epoch has moved to 2. One started at 2
  // can.
  const uint64_t epoch = shopEpoch_;
  std::optional<AuthResult> answer;
  std::shared_ptr<const ApiException> error;
  try {
    answer = co_await api_.refresh(started.deviceId, started.refreshToken);
  } catch (const ApiException& e) {
    // co_await is not allowed inside a catch handler, so the error is carried out and handled
    // below.
    error = e.clone();
  }
  if (error) {
    // Failures other than 401, such as a 500, leave the session in place and go to the waiters.
    if (error->status() != 401) error->raise();
    // Refused: sign out, unless a sign-out or a new sign-in came first (that one wins).
    if (sameSession(session_, started)) co_await set(std::nullopt);
    MaybeSession current = session_;
    co_return current;
  }
  // Stored only for the session that asked for it.
  if (!sameSession(session_, started)) {
    MaybeSession current = session_;
    co_return current;
  }
  Session next = Session::from(*answer, started.deviceId, now_(), started.phone, session_);
  // Sent after every shop change had its answer: the session's shop is the server's now.
  const bool truthful = epoch == shopEpoch_ && shopCallsOpen_ == 0;
  co_await set(next);
  // Compared again because a new shop change may have begun while the store was writing; its doubt
  // must remain.
  if (truthful && epoch == shopEpoch_) shopInDoubt_ = false;
  co_return next;
}

QCoro::Task<std::optional<QString>> AuthRepository::renewAfterRejected(QString refused) {
  const MaybeSession s = co_await restore();
  if (!s) co_return std::nullopt;
  // Two calls refused with token A: the first renews to B, and the second then finds B here and
  // needs no refresh of its own.
  if (s->accessToken != refused) co_return s->accessToken;
  const MaybeSession fresh = co_await refreshShared();
  if (!fresh) co_return std::nullopt;
  co_return fresh->accessToken;
}

QCoro::Task<MaybeSession> AuthRepository::refreshNow() {
  co_await restore();
  // A refresh already in flight may have been sent before the event the caller wants reflected, so
  // it does not count.
  if (std::shared_ptr<auth_repository_detail::SessionFlight> f = refresh_) {
    try {
      co_await awaitFlight(f);
    } catch (...) {
    }
  }
  co_return co_await refreshShared();
}

QCoro::Task<Session> AuthRepository::verify(QString code, QString phone) {
  // Does not wait for restore; setSinceStart_ keeps a slower read from overwriting this sign-in.
  DeviceInfo device = deviceIds_.current();
  std::optional<AuthResult> answer;
  bool inUse = false;
  try {
    answer = co_await api_.verify(code, device, phone);
  } catch (const ApiException& e) {
    if (e.code() != QLatin1String("device_in_use")) throw;
    inUse = true;
  }
  if (inUse) {
    device = co_await deviceIds_.renew();
    // Tried once more only: a second device_in_use goes to the caller.
    answer = co_await api_.verify(code, device, phone);
  }
  Session s = Session::from(*answer, device.deviceId, now_(), phone);
  co_await set(s);
  co_return s;
}

QCoro::Task<> AuthRepository::requestCode(QString phone) { co_await api_.requestCode(std::move(phone)); }

QCoro::Task<> AuthRepository::signOut() {
  const MaybeSession s = co_await restore();
  if (!s) co_return;
  try {
    co_await api_.logout();
  } catch (const ApiException&) {
    // Offline, a refused token or anything the server says: the device signs out all the same.
  }
  // Only ApiException is ignored above, so a store that cannot be cleared still fails the
  // sign-out.
  co_await set(std::nullopt);
}

QCoro::Task<DeletedAccount> AuthRepository::deleteAccount(QString code) {
  const MaybeSession s = co_await restore();
  if (!s) throw ApiException(QStringLiteral("not_signed_in"));
  DeletedAccount d = co_await api_.deleteAccount(std::move(code));
  // Reached only after the server accepted the deletion; a refused code leaves the user signed in.
  co_await set(std::nullopt);
  co_return d;
}

void AuthRepository::beginShopChange() {
  ++shopChanges_;
  ++shopCallsOpen_;
  ++shopEpoch_;
  shopInDoubt_ = true;
}

void AuthRepository::shopChangeAnswered() {
  --shopCallsOpen_;
  ++shopEpoch_;
}

void AuthRepository::endShopChange() {
  // Overlapping changes count 2, 1, 0, and only the last end emits the signal.
  if (--shopChanges_ == 0) emit shopChangeEnded();
}

// The count is tested again after each signal, since another change may have begun before this
// resumes.
QCoro::Task<> AuthRepository::shopChangesEnded() {
  while (shopChanges_ > 0) co_await qCoro(this, &AuthRepository::shopChangeEnded);
}

QCoro::Task<> AuthRepository::learnShop() {
  if (!shopInDoubt_) co_return;
  // The refresh joined may have started before the shop's answer, so the doubt can outlast this
  // call.
  co_await refreshShared();
}

QCoro::Task<> AuthRepository::setShops(std::vector<ShopChoice> shops) {
  if (!session_) co_return;
  co_await set(session_->withShops(std::move(shops)));
}

}  // namespace kestrava
