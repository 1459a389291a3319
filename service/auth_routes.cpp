// Sign-in with a one-time code, token refresh and logout.
#include <QRandomGenerator>
#include <QTextStream>

#include <cstdio>

#include "service.h"

namespace kestrava::service {

namespace {

// 32 random bytes give 256 bits. Base64 makes 44 characters of them, 43 once the padding is left
// out, and the URL alphabet lets the token stand in a URL unescaped.
QString randomToken() {
  QByteArray bytes(32, Qt::Uninitialized);
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString shownPhone(const QString& e164) {
  // "+91 98765 43210", as the program shows numbers.
  return e164.left(3) + ' ' + e164.mid(3, 5) + ' ' + e164.mid(8);
}

}  // namespace

void Service::addAuthRoutes() {
  router_.add("POST", "/v1/auth/otp/request", [this](const Request& r, const QStringList&) { return requestCode(r); });
  router_.add("POST", "/v1/auth/otp/verify", [this](const Request& r, const QStringList&) { return verify(r); });
  router_.add("POST", "/v1/auth/refresh", [this](const Request& r, const QStringList&) { return refresh(r); });
  router_.add("POST", "/v1/auth/logout", [this](const Request& r, const QStringList&) { return logout(r); });
}

// Hands the plain tokens to the caller and puts only their hashes into the device. Nothing is
// stored here: verify must follow with putDevice and refresh with setTokens, or the tokens sent to
// the client would match nothing.
void Service::issueTokens(Device& device, QString& access, QString& refresh) {
  access = randomToken();
  refresh = randomToken();
  device.accessHash = tokenHash(access);
  device.refreshHash = tokenHash(refresh);
  // The clock counts milliseconds. The widening comes before the multiplication because 30 days,
  // 2592000 seconds, would give 2592000000, too much for a 32-bit int.
  device.accessExpiresAt = clock_() + qint64{options_.accessTtlSeconds} * 1000;
}

// The device's shop counts as selected only while it is still among the user's memberships;
// otherwise shop_id and role are null. A user with two shops and none selected gets needs_shop
// false and needs_shop_choice true; one without shops gets the reverse.
QJsonObject Service::authResult(const User& user, const Device& device) {
  QJsonArray shops;
  std::optional<Membership> selected;
  const auto memberships = store_.shopsOf(user.id);
  for (const auto& m : memberships) {
    shops.append(QJsonObject{{"shop_id", QString::fromStdString(m.shopId)},
                             {"name", QString::fromStdString(m.name)},
                             {"role", QString::fromStdString(m.role)}});
    if (device.shopId && *device.shopId == m.shopId) selected = m;
  }
  QJsonObject o{{"user_id", QString::fromStdString(user.id)},
                {"expires_in", options_.accessTtlSeconds},
                {"shop_id", selected ? QJsonValue(QString::fromStdString(selected->shopId)) : QJsonValue()},
                {"role", selected ? QJsonValue(QString::fromStdString(selected->role)) : QJsonValue()},
                {"needs_shop", memberships.empty()},
                {"needs_shop_choice", !memberships.empty() && !selected},
                {"shops", shops}};
  return o;
}

Reply Service::requestCode(const Request& r) {
  auto req = parseCodeRequest(r.body);
  if (!req.ok()) return badRequest(req.error);
  const auto phone = req.value->phone.toStdString();
  const auto now = clock_();
  auto state = store_.code(phone).value_or(Store::CodeState{});
  // The window is fixed, not sliding: it starts with the first request after the previous one ran
  // out, and the count starts again at 0. A request refused below returns before putCode, so it
  // changes nothing in the store.
  if (now - state.windowStart >= qint64{options_.codeWindowSeconds} * 1000) {
    state.windowStart = now;
    state.sentInWindow = 0;
  }
  if (state.sentInWindow >= options_.codesPerWindow) return Reply::error(429, "too_many_requests");
  // bounded() gives 0 to 999999, and the padding keeps six digits: 42 becomes "000042".
  const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
  state.codeHash = codeHash(req.value->phone, code);
  state.expiresAt = now + qint64{options_.codeTtlSeconds} * 1000;
  // A new code replaces the earlier one and gets a full set of tries, so the number of codes per
  // window also limits how many guesses are possible.
  state.tries = 0;
  state.sentInWindow += 1;
  store_.putCode(phone, state);
  lastCodes_[req.value->phone] = code;
  // There is no SMS here: the person signing in reads the code from this console.
  std::printf("Sign-in code for %s: %s\n", qPrintable(shownPhone(req.value->phone)), qPrintable(code));
  // Output to a pipe or file is buffered in blocks; without the flush the code could stay unseen
  // while someone waits for it.
  std::fflush(stdout);
  return Reply::empty(204);
}

Reply Service::verify(const Request& r) {
  auto req = parseVerifyRequest(r.body);
  if (!req.ok()) return badRequest(req.error);
  const auto& v = *req.value;
  const auto phone = v.phone.toStdString();
  auto state = store_.code(phone);
  if (!state || state->codeHash.empty() || state->expiresAt <= clock_()) return Reply::error(400, "invalid_code");
  // Comes before the comparison, so the right code is refused too once the tries are used up.
  // Requesting a new code sets the count back.
  if (state->tries >= options_.codeTries) return Reply::error(429, "too_many_requests");
  if (state->codeHash != codeHash(v.phone, v.code)) {
    state->tries += 1;
    store_.putCode(phone, *state);
    return Reply::error(400, "invalid_code");
  }
  // A device id belongs to the user who first signed in with it; the code stays good, so the
  // program can sign in again at once with a new id.
  auto user = store_.userByPhone(phone);
  auto device = store_.device(v.deviceId.toStdString());
  // A phone without a user cannot own a known device, so that case is refused as well. The check
  // stands before the transaction, which is why the code is not yet dropped.
  if (device && (!user || device->userId != user->id)) return Reply::error(409, "device_in_use");

  kestrava::Transaction tx(store_.db());
  store_.dropCode(phone);
  // The earlier lookup may have found nobody; this call gives the user that the device and the
  // answer are built on in either case.
  const auto who = store_.userForPhone(phone);
  // A known device keeps its selected shop. A new one starts with empty hashes and an expiry of 0,
  // which issueTokens fills in before putDevice.
  Device d = device.value_or(Device{v.deviceId.toStdString(), who.id, {}, 0, {}, std::nullopt});
  if (!d.shopId) {
    const auto shops = store_.shopsOf(who.id);
    // A single membership is selected without asking, and before putDevice so that the choice is
    // stored. With two or more, shopId stays empty and authResult reports needs_shop_choice.
    if (shops.size() == 1) d.shopId = shops.front().shopId;
  }
  QString access, refreshToken;
  issueTokens(d, access, refreshToken);
  store_.putDevice(d, v.deviceName.toStdString(), v.platform.toStdString(), v.appVersion.toStdString());
  tx.commit();
  auto o = authResult(who, d);
  o.insert("access_token", access);
  o.insert("refresh_token", refreshToken);
  return Reply::json(200, o);
}

Reply Service::refresh(const Request& r) {
  auto req = parseRefreshRequest(r.body);
  if (!req.ok()) return badRequest(req.error);
  auto device = store_.device(req.value->deviceId.toStdString());
  // An empty stored hash means there is no refresh token to match, so it is refused before
  // comparing. An unknown device and a wrong token get the same answer, which does not tell the
  // client which of them it was.
  if (!device || device->refreshHash.empty() || device->refreshHash != tokenHash(req.value->refreshToken))
    return Reply::error(401, "invalid_token");
  auto user = store_.userById(device->userId);
  if (!user) return Reply::error(401, "invalid_token");
  QString access, refreshToken;
  // Both tokens are replaced, not just the access token. Once the new hashes are stored the
  // refresh token just presented no longer matches, so the client has to keep the one from this
  // reply.
  issueTokens(*device, access, refreshToken);
  store_.setTokens(device->id, device->accessHash, device->accessExpiresAt, device->refreshHash);
  auto o = authResult(*user, *device);
  o.insert("access_token", access);
  o.insert("refresh_token", refreshToken);
  return Reply::json(200, o);
}

Reply Service::logout(const Request& r) {
  auto who = authenticate(r);
  if (auto* reply = std::get_if<Reply>(&who)) return *reply;
  // The device comes from the authenticated caller and not from the body, so a request can only
  // sign out the device whose token it carries.
  store_.clearTokens(std::get<Caller>(who).device.id);
  return Reply::empty(204);
}

}  // namespace kestrava::service
