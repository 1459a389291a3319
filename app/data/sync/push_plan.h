#pragma once
// Which rows a sync run sends and in which requests: a bill travels with its lines and payments
// in one request, referenced rows go first, and requests hold at most `limit` rows unless a
// single bill is larger, which then goes alone.
#include <cstdint>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/sync/sync_api.h"
#include "data/sync/sync_rows.h"

namespace kestrava {

class AppDatabase;

struct PushRow {
  std::string table;
  std::string id;
  int64_t updatedAt = 0;
  WireRow wire;
};

struct PushBatch {
  std::vector<PushRow> rows;
  // Table name -> wire rows, tables in sync order, rows in batch order.
  PushBody body() const;
};

inline constexpr int kPushLimit = 500;

// Ordinary run: the rows the outbox names, table by table in sync order (an entry whose row is
// gone is dropped). Full run: every row of every table, ordered by id, deleted rows included.
QCoro::Task<std::vector<PushRow>> rowsToPush(AppDatabase& db, bool full);

// "bill:<id>" for a bill and for a line or payment of a bill; "<table>:<id>" otherwise.
std::string unitOf(const PushRow& row);

std::vector<PushBatch> packPushes(const std::vector<PushRow>& rows, int limit = kPushLimit);

}  // namespace kestrava
