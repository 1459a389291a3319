#pragma once
// Which rows a sync run sends and in which requests: a bill travels with its lines and payments
// in one request, referenced rows go first, and requests hold at most `limit` rows unless a
// single bill is larger, which then goes alone.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/id.h"
#include "data/sync/sync_api.h"
#include "data/sync/sync_rows.h"

namespace kestrava {

class Connection;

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

// "bill:<id>" for a bill and for a line or payment of a bill; "<table>:<id>" otherwise.
std::string unitOf(const PushRow& row);

std::vector<PushBatch> packPushes(const std::vector<PushRow>& rows, int limit = kPushLimit);

// A push planned by the rows' keys alone, packed as packPushes packs rows; each batch's rows are
// read when it is about to go, so a whole-book push never holds more than one batch of rows (and
// a row changed by an earlier batch's answer goes as it is then).
class PushPlan {
 public:
  // Read on the worker. Ordinary run: the rows the outbox names (entries whose row is gone are
  // dropped from it); full run: every row of every table, deleted rows included. `held` rows stay
  // out.
  static PushPlan read(Connection& c, bool full, const std::set<std::pair<std::string, std::string>>& held,
                       int limit = kPushLimit);
  size_t size() const { return batches_.size(); }
  size_t rowCount() const { return keys_.size(); }
  // Batch `i` with its rows as they are now, in plan order; a row gone meanwhile is left out
  // (and, in an ordinary run, its outbox entry dropped).
  PushBatch batch(Connection& c, size_t i) const;

 private:
  struct Key {
    uint8_t table = 0;  // in kSyncOrder
    Id id;
    Id bill;  // the bill of a bill, line or payment; empty for a row that goes on its own
  };
  std::vector<Key> keys_;
  std::vector<std::vector<uint32_t>> batches_;  // indexes into keys_
  bool full_ = false;
};

}  // namespace kestrava
