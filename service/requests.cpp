/*
 * Turns request bodies and query strings into typed requests, or into an error with a code, the
 * member at fault and a message. Each body parser begins with parseObject, takes members through
 * text and id, which fill the caller's BodyError, and stops at the first failure. Checks of type
 * and length come before checks of form such as a phone's digits, so a body with several faults
 * reports the former first. parsePushRequest also checks the sync columns of each row and puts the
 * tables in order. Members a parser does not know are ignored, except in pushed rows, which are
 * kept whole.
 */
#include "requests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>

#include "sync_tables.h"

namespace kestrava::service {

namespace {

constexpr qsizetype kMaxIdChars = 100;
constexpr qsizetype kMaxTextChars = 1000;

// A required member that must be a string of bounded length.
std::optional<QString> text(const QJsonObject& o, const char* key, BodyError& err, qsizetype maxChars = kMaxTextChars,
                            bool required = true) {
  const auto v = o.value(QLatin1String(key));
  // A missing member is undefined, which is not the same as null: an optional member may be left
  // out and gives an empty string, but an explicit null is refused as not a string.
  if (v.isUndefined() && !required) return QString();
  if (!v.isString()) {
    err = {"bad_request", key, QStringLiteral("%1 must be a string").arg(key)};
    return std::nullopt;
  }
  auto s = v.toString();
  if (s.size() > maxChars) {
    err = {"bad_request", key, QStringLiteral("%1 is too long").arg(key)};
    return std::nullopt;
  }
  return s;
}

// A missing, non-string or overlong id keeps the error set by text; only an empty one gets its
// error here.
std::optional<QString> id(const QJsonObject& o, const char* key, BodyError& err) {
  auto s = text(o, key, err, kMaxIdChars);
  if (s && s->isEmpty()) {
    err = {"bad_request", key, QStringLiteral("%1 must not be empty").arg(key)};
    return std::nullopt;
  }
  return s;
}

// Carries an error over to another result type, since a failed Parsed<QJsonObject> cannot itself
// be returned as a Parsed<T>.
template <typename T>
Parsed<T> failWith(const BodyError& e) {
  Parsed<T> p;
  p.error = e;
  return p;
}

}  // namespace

std::optional<int64_t> jsonInteger(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const auto var = v.toVariant();
  // isDouble is true for every JSON number, so the variant's type tells whole numbers from
  // fractions: 5 gives LongLong, 5.5 gives Double. Going through a double instead would lose
  // digits above 2^53, such as the last one of 9007199254740993.
  if (var.typeId() != QMetaType::LongLong) return std::nullopt;
  return var.toLongLong();
}

bool isIndianMobile(const QString& phone) {
  // \A and \z bind the whole text; a $ at the end would also accept a trailing line break.
  static const QRegularExpression re(QStringLiteral("\\A\\+91[6-9][0-9]{9}\\z"));
  return re.match(phone).hasMatch();
}

bool isSixDigitCode(const QString& code) {
  static const QRegularExpression re(QStringLiteral("\\A[0-9]{6}\\z"));
  return re.match(code).hasMatch();
}

Parsed<QJsonObject> parseObject(const QByteArray& body) {
  // Checked before parsing, so an oversized body costs no parse.
  if (body.size() > kMaxBodyBytes) return Parsed<QJsonObject>::fail("bad_request", {}, "the body is too large");
  QJsonParseError pe{};
  const auto doc = QJsonDocument::fromJson(body, &pe);
  if (pe.error != QJsonParseError::NoError)
    return Parsed<QJsonObject>::fail("bad_request", {}, "the body is not JSON: " + pe.errorString());
  // An array is valid JSON too, so it gets past the parser and is refused here; an empty body
  // already fails as not JSON.
  if (!doc.isObject()) return Parsed<QJsonObject>::fail("bad_request", {}, "the body must be a JSON object");
  return Parsed<QJsonObject>::of(doc.object());
}

Parsed<CodeRequest> parseCodeRequest(const QByteArray& body) {
  auto o = parseObject(body);
  if (!o.ok()) return failWith<CodeRequest>(o.error);
  BodyError err;
  // The limit of 40 is well above a valid phone's 13 characters, so a number slightly too long is
  // answered as invalid_phone and not as bad_request.
  auto phone = text(*o.value, "phone", err, 40);
  if (!phone) return failWith<CodeRequest>(err);
  if (!isIndianMobile(*phone))
    return Parsed<CodeRequest>::fail("invalid_phone", "phone", "not an Indian mobile number");
  return Parsed<CodeRequest>::of({*phone});
}

Parsed<VerifyRequest> parseVerifyRequest(const QByteArray& body) {
  auto o = parseObject(body);
  if (!o.ok()) return failWith<VerifyRequest>(o.error);
  BodyError err;
  VerifyRequest r;
  auto phone = text(*o.value, "phone", err, 40);
  if (!phone) return failWith<VerifyRequest>(err);
  auto code = text(*o.value, "code", err, 40);
  if (!code) return failWith<VerifyRequest>(err);
  auto device = id(*o.value, "device_id", err);
  if (!device) return failWith<VerifyRequest>(err);
  // The device name, platform and version may be missing and are then empty strings. The phone,
  // code and device id may not.
  auto name = text(*o.value, "device_name", err, 200, false);
  if (!name) return failWith<VerifyRequest>(err);
  auto platform = text(*o.value, "platform", err, 40, false);
  if (!platform) return failWith<VerifyRequest>(err);
  auto version = text(*o.value, "app_version", err, 100, false);
  if (!version) return failWith<VerifyRequest>(err);
  if (!isIndianMobile(*phone))
    return Parsed<VerifyRequest>::fail("invalid_phone", "phone", "not an Indian mobile number");
  if (!isSixDigitCode(*code)) return Parsed<VerifyRequest>::fail("invalid_code", "code", "the code must be six digits");
  // Filled by position, so the order must match the declaration of VerifyRequest; all six are
  // strings, and a swap would still compile.
  r = {*phone, *code, *device, *name, *platform, *version};
  return Parsed<VerifyRequest>::of(r);
}

Parsed<RefreshRequest> parseRefreshRequest(const QByteArray& body) {
  auto o = parseObject(body);
  if (!o.ok()) return failWith<RefreshRequest>(o.error);
  BodyError err;
  // Only type and length are checked; whether the token is known is for the caller to find out.
  auto token = text(*o.value, "refresh_token", err, 200);
  if (!token) return failWith<RefreshRequest>(err);
  auto device = id(*o.value, "device_id", err);
  if (!device) return failWith<RefreshRequest>(err);
  return Parsed<RefreshRequest>::of({*token, *device});
}

// The body names neither phone nor device, so the caller has to know the account from elsewhere.
Parsed<DeleteAccountRequest> parseDeleteAccountRequest(const QByteArray& body) {
  auto o = parseObject(body);
  if (!o.ok()) return failWith<DeleteAccountRequest>(o.error);
  BodyError err;
  auto code = text(*o.value, "code", err, 40);
  if (!code) return failWith<DeleteAccountRequest>(err);
  if (!isSixDigitCode(*code))
    return Parsed<DeleteAccountRequest>::fail("invalid_code", "code", "the code must be six digits");
  return Parsed<DeleteAccountRequest>::of({*code});
}

Parsed<CreateShopRequest> parseCreateShopRequest(const QByteArray& body) {
  auto o = parseObject(body);
  if (!o.ok()) return failWith<CreateShopRequest>(o.error);
  BodyError err;
  auto shop = id(*o.value, "shop_id", err);
  if (!shop) return failWith<CreateShopRequest>(err);
  auto name = text(*o.value, "name", err, kMaxTextChars);
  if (!name) return failWith<CreateShopRequest>(err);
  auto place = text(*o.value, "place", err, kMaxTextChars, false);
  if (!place) return failWith<CreateShopRequest>(err);
  // The cap of 1000 applies to the text as sent and the 1 to 100 rule to the trimmed one: 1001
  // blanks give bad_request, 3 blanks give invalid_shop. toUcs4 counts code points, so an emoji
  // stored as two UTF-16 units counts once.
  const auto trimmed = name->trimmed();
  // Shop names are counted in characters as a person sees them, not UTF-16 units.
  if (trimmed.isEmpty() || trimmed.toUcs4().size() > 100)
    return Parsed<CreateShopRequest>::fail("invalid_shop", "name", "a shop name of 1 to 100 letters");
  return Parsed<CreateShopRequest>::of({*shop, trimmed, place->trimmed()});
}

Parsed<SelectShopRequest> parseSelectShopRequest(const QByteArray& body) {
  auto o = parseObject(body);
  if (!o.ok()) return failWith<SelectShopRequest>(o.error);
  BodyError err;
  auto shop = id(*o.value, "shop_id", err);
  if (!shop) return failWith<SelectShopRequest>(err);
  return Parsed<SelectShopRequest>::of({*shop});
}

Parsed<InviteRequest> parseInviteRequest(const QByteArray& body) {
  auto o = parseObject(body);
  if (!o.ok()) return failWith<InviteRequest>(o.error);
  BodyError err;
  auto phone = text(*o.value, "phone", err, 40);
  if (!phone) return failWith<InviteRequest>(err);
  auto role = text(*o.value, "role", err, 40);
  if (!role) return failWith<InviteRequest>(err);
  if (!isIndianMobile(*phone))
    return Parsed<InviteRequest>::fail("invalid_phone", "phone", "not an Indian mobile number");
  // The comparison is exact, so "Owner" is refused.
  if (*role != QLatin1String("owner") && *role != QLatin1String("staff"))
    return Parsed<InviteRequest>::fail("bad_request", "role", "role must be owner or staff");
  return Parsed<InviteRequest>::of({*phone, *role});
}

// One bad row refuses the whole push, so the caller gets either all of it or none. A table that
// syncTable does not know is still accepted with its rows, but without the check of references.
Parsed<PushRequest> parsePushRequest(const QByteArray& body) {
  auto o = parseObject(body);
  if (!o.ok()) return failWith<PushRequest>(o.error);
  const auto rows = o.value->value(QLatin1String("rows"));
  if (!rows.isObject()) return Parsed<PushRequest>::fail("bad_request", "rows", "rows must be an object");
  PushRequest r;
  const auto tables = rows.toObject();
  for (auto it = tables.begin(); it != tables.end(); ++it) {
    const auto field = QStringLiteral("rows.%1").arg(it.key());
    if (it.key().isEmpty() || it.key().size() > kMaxIdChars)
      return Parsed<PushRequest>::fail("bad_request", field, "bad table name");
    if (!it.value().isArray()) return Parsed<PushRequest>::fail("bad_request", field, "each table must hold an array");
    PushTable t{it.key(), {}};
    const auto list = it.value().toArray();
    const SyncTable* known = syncTable(t.table.toStdString());
    for (qsizetype i = 0; i < list.size(); ++i) {
      // Only a failure names the row, so its field text is made only then.
      const auto rowField = [&field, i] { return QStringLiteral("%1[%2]").arg(field).arg(i); };
      if (!list[i].isObject())
        return Parsed<PushRequest>::fail("bad_request", rowField(), "each row must be an object");
      const auto row = list[i].toObject();
      const auto rid = row.value(QLatin1String("id"));
      if (!rid.isString() || rid.toString().isEmpty() || rid.toString().size() > kMaxIdChars)
        return Parsed<PushRequest>::fail("bad_request", rowField() + ".id", "id must be a non-empty string");
      // A missing updated_at is undefined, which jsonInteger refuses too, so the member is
      // required. deleted_at below may be missing or null.
      if (!jsonInteger(row.value(QLatin1String("updated_at"))))
        return Parsed<PushRequest>::fail("bad_request", rowField() + ".updated_at", "updated_at must be an integer");
      const auto deleted = row.value(QLatin1String("deleted_at"));
      if (!deleted.isUndefined() && !deleted.isNull() && !jsonInteger(deleted))
        return Parsed<PushRequest>::fail("bad_request", rowField() + ".deleted_at",
                                         "deleted_at must be an integer or null");
      if (known) {
        for (const auto& ref : known->references) {
          const auto v = row.value(QString::fromStdString(ref.column));
          if (!v.isUndefined() && !v.isNull() && !v.isString())
            return Parsed<PushRequest>::fail("bad_request", rowField() + "." + QString::fromStdString(ref.column),
                                             "a reference must be a string or null");
        }
      }
      t.rows.push_back(row);
    }
    r.tables.push_back(std::move(t));
  }
  // Known tables rank by their sync index and unknown ones all by 1000, which puts them last as
  // long as the indexes stay below that. Indexes 2, -1 and 0 rank as 2, 1000 and 0, so the order
  // becomes 0, 2, unknown. Equal ranks fall back to the table name.
  std::stable_sort(r.tables.begin(), r.tables.end(), [](const PushTable& a, const PushTable& b) {
    const int ia = syncIndex(a.table.toStdString()), ib = syncIndex(b.table.toStdString());
    const int ka = ia < 0 ? 1000 : ia, kb = ib < 0 ? 1000 : ib;
    if (ka != kb) return ka < kb;
    return a.table < b.table;
  });
  return Parsed<PushRequest>::of(std::move(r));
}

// A missing item keeps the default of PullQuery, cursor 0 or limit 500. An item that is present
// but empty is refused, since the pattern needs at least one digit.
Parsed<PullQuery> parsePullQuery(const QUrlQuery& query) {
  PullQuery q;
  // Eighteen digits always fit a signed 64-bit integer, so toLongLong cannot overflow below, and
  // with no sign allowed the cursor is never negative.
  static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,18}\\z"));
  if (query.hasQueryItem(QStringLiteral("cursor"))) {
    const auto s = query.queryItemValue(QStringLiteral("cursor"));
    if (!digits.match(s).hasMatch())
      return Parsed<PullQuery>::fail("bad_request", "cursor", "cursor must be a whole number");
    q.cursor = s.toLongLong();
  }
  if (query.hasQueryItem(QStringLiteral("limit"))) {
    const auto s = query.queryItemValue(QStringLiteral("limit"));
    if (!digits.match(s).hasMatch())
      return Parsed<PullQuery>::fail("bad_request", "limit", "limit must be a whole number");
    const auto n = s.toLongLong();
    // The range is checked on the 64-bit value, before the cast: narrowed first, 4294967297 would
    // become 1 and pass.
    if (n < 1 || n > 1000) return Parsed<PullQuery>::fail("bad_request", "limit", "limit must be 1 to 1000");
    q.limit = static_cast<int>(n);
  }
  return Parsed<PullQuery>::of(q);
}

}  // namespace kestrava::service
