#pragma once
// The server's sync calls: pull a page of the shop's changes from a cursor, push a batch of rows
// and read the verdict on each, and ask whether the shop's book on the server is still empty.
// Every call carries the access token; an answer of the wrong shape is "bad_response".
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/remote/http_client.h"
#include "data/sync/sync_rows.h"

namespace kestrava {

// The rows a pull asks for at a time; a page with more than it asked for is "bad_response".
inline constexpr int kPullPageLimit = 500;

struct SyncPage {
  bool hasMore = false;
  int64_t nextCursor = 0;
  // Table name -> rows, as the answer gives them; names outside the sync order are kept.
  std::vector<std::pair<QString, std::vector<WireRow>>> rows;
};

struct PushResult {
  QString table;
  QString id;
  QString status;  // "applied", "stale", "rejected" or anything else the server says
  std::optional<WireRow> row;
  std::optional<QString> reason;
};

// Table name -> wire rows, in sync order.
using PushBody = std::vector<std::pair<std::string, std::vector<WireRow>>>;

// The answers' readers, on their own for tests of odd shapes. Throw ApiException "bad_response"
// with `status`.
SyncPage readPullAnswer(const ApiResponse& response);
std::vector<PushResult> readPushAnswer(const ApiResponse& response);
// {"rows": {...}} with each row's declared columns in declared order.
QByteArray pushRequestText(const PushBody& rows);

class SyncApi {
 public:
  explicit SyncApi(HttpClient& client) : client_(client) {}
  virtual ~SyncApi() = default;

  // With a shop, the call is refused unsent ("shop_changed") once the session names another.
  virtual QCoro::Task<SyncPage> pull(int64_t cursor, int limit, std::optional<QString> shop = std::nullopt);
  virtual QCoro::Task<std::vector<PushResult>> push(PushBody rows, std::optional<QString> shop = std::nullopt);
  // A pull from 0 with limit 1 that brings no table at all and says nothing more is there.
  QCoro::Task<bool> shopIsEmpty(std::optional<QString> shop = std::nullopt);

 private:
  HttpClient& client_;
};

}  // namespace kestrava
