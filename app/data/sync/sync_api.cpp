/*
 * Turns sync calls into HTTP requests and checks the shape of the JSON answers before any of it
 * reaches the caller. pull and push each build an ApiRequest, await the client and pass the
 * response to readPullAnswer or readPushAnswer. Those readers go through badResponse on the first
 * mismatch, so a partly read page or result list is never returned. Outgoing rows are written as
 * text by pushRequestText.
 */
#include "data/sync/sync_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

#include "data/remote/json_writer.h"
#include "data/table_descriptors.h"

namespace kestrava {

namespace {

[[noreturn]] void badResponse(const ApiResponse& r) { throw ApiException(QStringLiteral("bad_response"), r.status); }

QJsonObject objectOf(const ApiResponse& r) {
  if (r.kind != ApiResponse::Kind::json || !r.json.isObject()) badResponse(r);
  return r.json.toObject();
}

bool isWhole(const QJsonValue& v) {
  if (!v.isDouble()) return false;
  // Qt keeps a JSON integer that fits 64 bits as such, and accepting it here avoids a detour
  // through double, which cannot hold every integer above 2^53. Of numbers held as double, 5.5 is
  // refused.
  if (v.toVariant().typeId() == QMetaType::LongLong) return true;
  const double d = v.toDouble();
  return d == static_cast<double>(static_cast<qint64>(d)) && d > -9.2e18 && d < 9.2e18;
}

std::optional<QString> optionalText(const QJsonObject& o, const char* key, const ApiResponse& r) {
  const QJsonValue v = o.value(QLatin1String(key));
  // Missing and null both mean "not given"; any other value that is not a string makes the whole
  // answer bad.
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) badResponse(r);
  return v.toString();
}

QString requiredText(const QJsonObject& o, const char* key, const ApiResponse& r) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) badResponse(r);
  return v.toString();
}

}  // namespace

SyncPage readPullAnswer(const ApiResponse& r) {
  const QJsonObject o = objectOf(r);
  const QJsonValue rows = o.value(QLatin1String("rows"));
  const QJsonValue next = o.value(QLatin1String("next_cursor"));
  const QJsonValue more = o.value(QLatin1String("has_more"));
  // All three members are required: a page without a cursor or has_more is refused instead of
  // falling back to defaults.
  if (!rows.isObject() || !isWhole(next) || !more.isBool()) badResponse(r);
  SyncPage page;
  page.hasMore = more.toBool();
  page.nextCursor = next.toInteger();
  const QJsonObject tables = rows.toObject();
  for (auto it = tables.begin(); it != tables.end(); ++it) {
    // Table names are not checked here, but even an unknown table must hold an array of objects.
    if (!it.value().isArray()) badResponse(r);
    std::vector<WireRow> list;
    for (const QJsonValue& row : it.value().toArray()) {
      if (!row.isObject()) badResponse(r);
      list.push_back(row.toObject());
    }
    page.rows.emplace_back(it.key(), std::move(list));
  }
  return page;
}

std::vector<PushResult> readPushAnswer(const ApiResponse& r) {
  const QJsonObject o = objectOf(r);
  const QJsonValue results = o.value(QLatin1String("results"));
  if (!results.isArray()) badResponse(r);
  std::vector<PushResult> out;
  for (const QJsonValue& v : results.toArray()) {
    if (!v.isObject()) badResponse(r);
    const QJsonObject e = v.toObject();
    PushResult p;
    p.table = requiredText(e, "table", r);
    p.id = requiredText(e, "id", r);
    p.status = requiredText(e, "status", r);
    const QJsonValue row = e.value(QLatin1String("row"));
    if (!row.isUndefined() && !row.isNull()) {
      if (!row.isObject()) badResponse(r);
      p.row = row.toObject();
    }
    // A null or absent reason is fine. The field member read next is only checked for its type and
    // its value is dropped.
    p.reason = optionalText(e, "reason", r);
    (void)optionalText(e, "field", r);
    out.push_back(std::move(p));
  }
  return out;
}

QByteArray pushRequestText(const PushBody& rows) {
  // The text is assembled by hand because QJsonObject sorts its keys and would lose the table
  // order of the list. Two rows of one table give {"rows":{"items":[{...},{...}]}}.
  QByteArray out = R"({"rows":{)";
  bool firstTable = true;
  for (const auto& [name, list] : rows) {
    if (!firstTable) out += ',';
    firstTable = false;
    out += JsonObjectWriter::quote(QString::fromStdString(name));
    out += ":[";
    const TableDecl* decl = sync_rows::bookTable(name);
    for (size_t i = 0; i < list.size(); ++i) {
      if (i) out += ',';
      // Without a declaration there is no column order to follow, so the row is written whole, as
      // Qt orders it.
      if (decl) {
        sync_rows::appendWireText(out, *decl, list[i]);
      } else {
        out += QJsonDocument(list[i]).toJson(QJsonDocument::Compact);
      }
    }
    out += ']';
  }
  out += "}}";
  return out;
}

QCoro::Task<SyncPage> SyncApi::pull(int64_t cursor, int limit, std::optional<QString> shop) {
  ApiRequest req;
  req.method = "GET";
  req.path = QStringLiteral("/v1/sync/pull");
  req.query = {{QStringLiteral("cursor"), QString::number(cursor)}, {QStringLiteral("limit"), QString::number(limit)}};
  req.auth = true;
  req.forShop = std::move(shop);
  const ApiResponse r = co_await client_.call(std::move(req));
  SyncPage page = readPullAnswer(r);
  // More than was asked for is no answer to this call, whatever the tables it lists.
  qint64 rows = 0;
  for (const auto& [name, list] : page.rows) rows += static_cast<qint64>(list.size());
  // The limit covers the page as a whole: with a limit of 500, tables of 300 and 201 rows are
  // refused.
  if (rows > limit) badResponse(r);
  co_return page;
}

QCoro::Task<std::vector<PushResult>> SyncApi::push(PushBody rows, std::optional<QString> shop) {
  ApiRequest req;
  req.method = "POST";
  req.path = QStringLiteral("/v1/sync/push");
  req.body = pushRequestText(rows);
  req.auth = true;
  req.forShop = std::move(shop);
  const ApiResponse r = co_await client_.call(std::move(req));
  co_return readPushAnswer(r);
}

QCoro::Task<bool> SyncApi::shopIsEmpty(std::optional<QString> shop) {
  const SyncPage page = co_await pull(0, 1, std::move(shop));
  // Even an empty list under a table name makes page.rows non-empty, so {"items":[]} does not
  // count as an empty shop. has_more is checked too, since a page may be empty with changes still
  // to come.
  co_return page.rows.empty() && !page.hasMore;
}

}  // namespace kestrava
