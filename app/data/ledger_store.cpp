/*
 * Turns ledger edits into rows: bills with their lines and payments, entries, and records kept per
 * day. A bill keeps its id for life, but a rewrite gives it a new revision, soft-deletes its lines
 * and payments and inserts fresh ones carrying that revision. The overloads with and without
 * JointRows meet in the same helpers, where a null pointer means finding a bill's rows by
 * scanning. No function here opens a transaction, so those that run several statements rely on the
 * caller's to land whole or not at all.
 */
#include "data/ledger_store.h"

#include <algorithm>

#include "data/record_ids.h"
#include "data/seeds.h"

namespace kestrava::ledger_store {

using book_rows::select;
using book_rows::softDelete;

namespace {

DateTime localMidnight(const DateTime& t) { return t.toLocal().startOfDay(); }

// Each line whole under the bill's id and revision; its own id, stamps and rowid are the
// insert's to give.
void insertLines(Connection& c, const std::string& billId, const std::string& rev,
                 const std::vector<TradesCompanion>& lines, int64_t stampMs) {
  for (const auto& line : lines) {
    TradesCompanion t = line.copyWith({.billId = billId, .billRev = Nullable<std::string>(rev)});
// A line copied from a stored row still carries that row's head fields and rowid. The soft-deleted
// original keeps them in the table, so they are made absent here for the insert to fill anew.
#define KESTRAVA_LEAVE_TO_INSERT_(f, sql, K, def, cons) t.f = {};
    KESTRAVA_BOOK_HEAD(KESTRAVA_LEAVE_TO_INSERT_)
#undef KESTRAVA_LEAVE_TO_INSERT_
    t.rowid = {};
    book_rows::insertCompanion(c, t, stampMs);
  }
}

// Payments of a bill write; nothing of zero or less is ever written as a payment.
void insertPaid(Connection& c, const std::string& billId, const std::string& rev, TradeKind kind, const DateTime& date,
                const Nullable<std::string>& partyId, const std::vector<AccountAmount>& paid, int64_t stampMs) {
  for (const auto& p : paid) {
    if (p.amount <= 0) continue;
    PaymentsInsert opt;
    opt.partyId = partyId;
    opt.billId = Nullable<std::string>(billId);
    opt.billRev = Nullable<std::string>(rev);
    // Sale alone counts as money received; a bill of another kind writes its payments as paid.
    const auto row =
        PaymentsCompanion::insert(p.accountId, date, p.amount,
                                  kind == TradeKind::sale ? PaymentDirection::received : PaymentDirection::paid, opt);
    book_rows::insertCompanion(c, row, stampMs);
  }
}

// "rowid IN (?, ...)" for the rowids, which are appended to `args`.
std::string rowidsIn(const std::vector<int64_t>& rowids, std::vector<SqlValue>& args) {
  // Rowids {4, 9} give "rowid IN (?, ?)" and append 4 and 9 to `args`. Placeholders bind by
  // position, so values already in `args` must belong to placeholders that stand before this
  // clause.
  std::string in = "rowid IN (";
  for (size_t i = 0; i < rowids.size(); ++i) {
    in += i == 0 ? "?" : ", ?";
    args.emplace_back(rowids[i]);
  }
  return in + ")";
}

// A bill's live lines and payments: found by rowid from the holder's copy when it can answer,
// else by scanning the tables for the bill id (the tables have no index on it).
class BillRows {
 public:
  // The rowids are looked up once, here, so rows inserted later through the same connection are
  // not among them.
  BillRows(Connection& c, const JointRows* joint, const std::string& billId) : c_(c), billId_(billId) {
    if (joint) ids_ = joint->billRowids(c, billId);
  }

  // The rowid branch does not test deleted_at: it takes the rowids as those of live rows, which is
  // why deleteAll must empty them.
  std::vector<Trade> lines() {
    if (!ids_) return select<Trade>(c_, "deleted_at IS NULL AND bill_id = ?", {billId_});
    if (ids_->lines.empty()) return {};
    std::vector<SqlValue> args;
    const std::string in = rowidsIn(ids_->lines, args);
    return select<Trade>(c_, in, args, "rowid ASC");
  }
  // Sorted by id, not looked up by it. Both branches use the same order, so payments are
  // re-inserted in the same sequence whichever way they were found.
  std::vector<Payment> paymentsById() {
    if (!ids_) return select<Payment>(c_, "deleted_at IS NULL AND bill_id = ?", {billId_}, "id ASC");
    if (ids_->payments.empty()) return {};
    std::vector<SqlValue> args;
    const std::string in = rowidsIn(ids_->payments, args);
    return select<Payment>(c_, in, args, "id ASC");
  }
  // Soft-deletes the lines and payments; the rowids are stale afterwards.
  void deleteAll(int64_t stampMs) {
    if (!ids_) {
      softDelete<Trade>(c_, "bill_id = ?", {billId_}, stampMs);
      softDelete<Payment>(c_, "bill_id = ?", {billId_}, stampMs);
      return;
    }
    if (!ids_->lines.empty()) {
      std::vector<SqlValue> args;
      const std::string in = rowidsIn(ids_->lines, args);
      softDelete<Trade>(c_, in, args, stampMs);
    }
    if (!ids_->payments.empty()) {
      std::vector<SqlValue> args;
      const std::string in = rowidsIn(ids_->payments, args);
      softDelete<Payment>(c_, in, args, stampMs);
    }
    // Set but empty, which differs from unset: later reads answer no rows, where unset would send
    // them to the scan and the old rowids would find the rows just deleted.
    ids_ = JointRows::BillRowids{};
  }

 private:
  Connection& c_;
  // Held by reference, so the caller's string must outlive this object.
  const std::string& billId_;
  // Unset means scan by bill id; set with empty lists means the bill is known to have no such
  // rows, and no query is run.
  std::optional<JointRows::BillRowids> ids_;
};

// The stored line whole; insertLines gives it the new revision and a new id.
TradesCompanion copyLine(const Trade& t) { return companionOf<TradesCompanion>(t); }

void deleteBillRows(Connection& c, const JointRows* joint, const std::string& billId, int64_t stampMs) {
  BillRows rows(c, joint, billId);
  rows.deleteAll(stampMs);
  softDelete<Bill>(c, "id = ?", {billId}, stampMs);
}

// Rewrites the bill under a new revision; `keepPayments` re-inserts the stored payments whole
// (notes included) instead of writing `paid`.
void writeBill(Connection& c, const JointRows* joint, const Bill& bill, const std::vector<TradesCompanion>& lines,
               const std::vector<AccountAmount>& paid, bool keepPayments, int64_t stampMs) {
  // One revision goes to the bill, its lines and its payments, so rows of the same write can be
  // matched to each other.
  const std::string rev = newId();
  Bill b = bill;
  b.rev = rev;
  b.updatedAt = DateTime::utcFromMillis(stampMs);
  // The whole row is written, so a deletion stamp in the caller's copy would otherwise be stored
  // with it.
  b.deletedAt = std::nullopt;
  // Only a live bill is rewritten; a bill deleted meanwhile stays deleted and nothing is written.
  if (book_rows::updateWhole(c, b, /*liveOnly=*/true) == 0) throw BillGoneError(bill.id);
  BillRows rows(c, joint, bill.id);
  std::vector<Payment> stored;
  // Must be read before deleteAll, after which there are no live payments left to find.
  if (keepPayments) stored = rows.paymentsById();
  // Must come before the inserts: the new rows carry the same bill id, so the scanning delete
  // would take them along with the old ones.
  rows.deleteAll(stampMs);
  insertLines(c, bill.id, rev, lines, stampMs);
  if (!keepPayments) {
    insertPaid(c, bill.id, rev, bill.kind, bill.date, bill.partyId, paid, stampMs);
    return;
  }
  for (Payment p : stored) {
    if (p.amount <= 0) continue;
    // The soft-deleted original keeps its id, so the copy needs its own. Account, amount, date and
    // party stay as the payment had them, even if the bill's have changed.
    p.id = newId();
    p.createdAt = p.updatedAt = DateTime::utcFromMillis(stampMs);
    p.deletedAt = std::nullopt;
    p.billRev = rev;
    book_rows::insert(c, p);
  }
}

void updateBillWith(Connection& c, const JointRows* joint, const Bill& bill, const std::vector<Trade>& changedLines,
                    const std::vector<AccountAmount>& paid) {
  std::vector<TradesCompanion> lines;
  // Stored lines decide the result: with A, B, C stored and B', X changed, the bill gets A, B', C,
  // and X is dropped because no stored line has its id. The lines are read before writeBill, which
  // soft-deletes them.
  for (const Trade& stored : BillRows(c, joint, bill.id).lines()) {
    auto it = std::find_if(changedLines.begin(), changedLines.end(), [&](const Trade& t) { return t.id == stored.id; });
    lines.push_back(copyLine(it != changedLines.end() ? *it : stored));
  }
  writeBill(c, joint, bill, lines, paid, false, nowMs());
}

void deleteTradeWith(Connection& c, const JointRows* joint, const std::string& lineId) {
  const auto line = select<Trade>(c, "deleted_at IS NULL AND id = ?", {lineId});
  // A line already gone is no error, but a live line whose bill is gone throws below.
  if (line.empty()) return;
  const std::string billId = line.front().billId;
  const auto bill = select<Bill>(c, "deleted_at IS NULL AND id = ?", {billId});
  if (bill.empty()) throw BillGoneError(billId);
  std::vector<TradesCompanion> remaining;
  for (const Trade& t : BillRows(c, joint, billId).lines())
    if (t.id != lineId) remaining.push_back(copyLine(t));
  const int64_t stamp = nowMs();
  if (!remaining.empty()) {
    // The empty payment list is ignored because the stored payments are kept. The remaining lines
    // all get new ids, so ids read before this call no longer name live lines.
    writeBill(c, joint, bill.front(), remaining, {}, /*keepPayments=*/true, stamp);
    return;
  }
  softDelete<Trade>(c, "id = ?", {lineId}, stamp);
  deleteBillRows(c, joint, billId, stamp);
}

template <typename Change>
void setCashDay(Connection& c, const DateTime& day, Change change) {
  // Deleted rows are looked up too, since a day's row has a fixed id that a deleted one still
  // occupies.
  const std::string id = cashDayId(day);
  const auto stored = select<CashDay>(c, "id = ?", {id});
  const DateTime now = DateTime::utcFromMillis(nowMs());
  CashDay row;
  // A missing or deleted day starts from a blank row, so the amounts of a deleted day do not come
  // back; just its creation time is kept. A live day starts from its stored row: with an opening
  // of 500, setting the count to 480 leaves the 500 in place.
  if (stored.empty() || stored.front().deletedAt) {
    row.id = id;
    row.createdAt = stored.empty() ? now : stored.front().createdAt;
    row.date = localMidnight(day);
  } else {
    row = stored.front();
  }
  change(row);
  row.updatedAt = now;
  book_rows::upsert(c, row);
}

}  // namespace

// ---- reads ----

std::vector<Account> liveAccounts(Connection& c) {
  // The comparison yields 1 for cash and 0 otherwise, so descending order puts cash first. The id
  // settles equal sort orders.
  return select<Account>(c, "deleted_at IS NULL", {}, "(kind = 'cash') DESC, sort_order ASC, id ASC");
}

std::pair<int64_t, int64_t> billLineAndPaymentCounts(Connection& c, const std::string& billId) {
  // COUNT(*) answers one integer row even when nothing matches, so reading the result as int64_t
  // holds for an unknown bill, which gives 0 and 0.
  const auto lines = c.selectValue("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL AND bill_id = ?", {billId});
  const auto pays = c.selectValue("SELECT COUNT(*) FROM payments WHERE deleted_at IS NULL AND bill_id = ?", {billId});
  return {std::get<int64_t>(lines), std::get<int64_t>(pays)};
}

// ---- bills ----

std::string addBill(Connection& c, const BillsCompanion& header, const std::vector<TradesCompanion>& lines,
                    const std::vector<AccountAmount>& paid) {
  const int64_t stamp = nowMs();
  const std::string id = newId();
  const std::string rev = newId();
  // Replaces whatever id and revision the header carried.
  BillsCompanion h = header.copyWith({.id = Value<std::string>(id), .rev = Value<Nullable<std::string>>(rev)});
  book_rows::insertCompanion(c, h, stamp);
  insertLines(c, id, rev, lines, stamp);
  // An absent party and a party set to null both become null on the payments. Kind and date are
  // read without such a check, so the header must carry them.
  const Nullable<std::string> party = header.partyId.present() ? header.partyId.value() : std::nullopt;
  insertPaid(c, id, rev, header.kind.value(), header.date.value(), party, paid, stamp);
  return id;
}

void replaceBill(Connection& c, const Bill& bill, const std::vector<TradesCompanion>& lines,
                 const std::vector<AccountAmount>& paid) {
  writeBill(c, nullptr, bill, lines, paid, false, nowMs());
}

void updateBill(Connection& c, const Bill& bill, const std::vector<Trade>& changedLines,
                const std::vector<AccountAmount>& paid) {
  updateBillWith(c, nullptr, bill, changedLines, paid);
}

std::string addBillWithLoss(Connection& c, const BillsCompanion& header, const std::vector<TradesCompanion>& lines,
                            const std::vector<AccountAmount>& paid, const StockLossesCompanion& loss) {
  const std::string id = addBill(c, header, lines, paid);
  // Takes its own time stamp, after the bill's. If this insert throws, the bill's rows are already
  // written and it is the caller's rollback that removes them.
  book_rows::insertCompanion(c, loss, nowMs());
  return id;
}

void deleteBill(Connection& c, const std::string& billId) { deleteBillRows(c, nullptr, billId, nowMs()); }

void deleteTrade(Connection& c, const std::string& lineId) { deleteTradeWith(c, nullptr, lineId); }

// Passing the address of `joint` is the sole difference from the overload above; it lets BillRows
// look for rowids first.
void replaceBill(Connection& c, const JointRows& joint, const Bill& bill, const std::vector<TradesCompanion>& lines,
                 const std::vector<AccountAmount>& paid) {
  writeBill(c, &joint, bill, lines, paid, false, nowMs());
}

void updateBill(Connection& c, const JointRows& joint, const Bill& bill, const std::vector<Trade>& changedLines,
                const std::vector<AccountAmount>& paid) {
  updateBillWith(c, &joint, bill, changedLines, paid);
}

void deleteBill(Connection& c, const JointRows& joint, const std::string& billId) {
  deleteBillRows(c, &joint, billId, nowMs());
}

void deleteTrade(Connection& c, const JointRows& joint, const std::string& lineId) {
  deleteTradeWith(c, &joint, lineId);
}

// ---- entries ----

std::string addParty(Connection& c, const PartiesCompanion& party) {
  const std::string id = newId();
  book_rows::insertCompanion(c, party.copyWith({.id = Value<std::string>(id)}), nowMs());
  return id;
}

std::string addAccount(Connection& c, const std::string& name) {
  const std::string id = newId();
  // Deleted accounts count towards the maximum as well. With a highest order of 4 the new account
  // gets 5; on an empty table MAX is NULL, not an integer, and the order is 1.
  const SqlValue top = c.selectValue("SELECT MAX(sort_order) FROM accounts");
  const int64_t order = std::holds_alternative<int64_t>(top) ? std::get<int64_t>(top) + 1 : 1;
  AccountsInsert opt;
  opt.id = id;
  opt.sortOrder = order;
  book_rows::insertCompanion(c, AccountsCompanion::insert(name, AccountKind::bank, opt), nowMs());
  return id;
}

// The position in the list becomes the sort order, from 0: {b, a} gives b 0 and a 1. Accounts left
// out keep their old number, so a partial list can produce ties.
void reorderAccounts(Connection& c, const std::vector<std::string>& ids) {
  const int64_t stamp = nowMs();
  for (size_t i = 0; i < ids.size(); ++i)
    c.execute("UPDATE accounts SET sort_order = ?, updated_at = ? WHERE id = ?",
              {static_cast<int64_t>(i), stamp, ids[i]});
}

// Trades and stock losses block the deletion, while market rates do not and are deleted along with
// the item.
bool deleteItem(Connection& c, const std::string& id) {
  if (book_rows::any<Trade>(c, "item_id = ?", {id})) return false;
  if (book_rows::any<StockLoss>(c, "item_id = ?", {id})) return false;
  const int64_t stamp = nowMs();
  softDelete<MarketRate>(c, "item_id = ?", {id}, stamp);
  softDelete<Item>(c, "id = ?", {id}, stamp);
  return true;
}

bool deleteParty(Connection& c, const std::string& id) {
  if (book_rows::any<Bill>(c, "party_id = ?", {id})) return false;
  if (book_rows::any<Payment>(c, "party_id = ?", {id})) return false;
  softDelete<Party>(c, "id = ?", {id}, nowMs());
  return true;
}

bool deleteAccount(Connection& c, const std::string& id) {
  // The seeded cash account is refused before any lookup, even when nothing refers to it.
  if (id == seed_ids::cashAccount) return false;
  if (book_rows::any<Payment>(c, "account_id = ?", {id})) return false;
  if (book_rows::any<Expense>(c, "account_id = ?", {id})) return false;
  // A transfer blocks from either side, hence the id bound twice.
  if (book_rows::any<Transfer>(c, "from_account_id = ? OR to_account_id = ?", {id, id})) return false;
  softDelete<Account>(c, "id = ?", {id}, nowMs());
  return true;
}

// ---- day records ----

void setOpening(Connection& c, const DateTime& day, int64_t amount) {
  setCashDay(c, day, [&](CashDay& r) { r.opening = amount; });
}

bool setOpeningIfNone(Connection& c, const DateTime& day, int64_t amount) {
  // A live row counts even if just its counted amount was ever set. A deleted row does not, and
  // setCashDay then reuses its id.
  if (!select<CashDay>(c, "id = ? AND deleted_at IS NULL", {cashDayId(day)}).empty()) return false;
  setCashDay(c, day, [&](CashDay& r) { r.opening = amount; });
  return true;
}

// An empty amount clears the count and leaves the day's row and opening in place.
void setCounted(Connection& c, const DateTime& day, std::optional<int64_t> amount) {
  setCashDay(c, day, [&](CashDay& r) { r.counted = amount; });
}

void setBalance(Connection& c, const std::string& accountId, const DateTime& day, int64_t amount) {
  const std::string id = balanceId(accountId, day);
  // Deleted rows are included, and the stored row supplies nothing but its creation time. The
  // upsert therefore brings a deleted balance back under the same id with the new amount.
  const auto stored = select<AccountBalance>(c, "id = ?", {id});
  const DateTime now = DateTime::utcFromMillis(nowMs());
  AccountBalance row;
  row.id = id;
  row.createdAt = stored.empty() ? now : stored.front().createdAt;
  row.updatedAt = now;
  row.accountId = accountId;
  row.date = localMidnight(day);
  row.amount = amount;
  book_rows::upsert(c, row);
}

void setTodayRates(Connection& c, const std::vector<std::pair<std::string, int64_t>>& rates, const DateTime& day) {
  const DateTime start = localMidnight(day);
  // The day is a half-open range, so a rate dated exactly at the next midnight belongs to the next
  // day. A range is needed because new rates are stored with `day` as given, not cut to midnight.
  const DateTime end = start.addDays(1);
  const int64_t stamp = nowMs();
  for (const auto& [itemId, rate] : rates) {
    // Read inside the write, so a second quick save or a rate just pulled by sync is updated
    // rather than joined by another row for the same item and day.
    const auto existing =
        select<MarketRate>(c, "deleted_at IS NULL AND item_id = ? AND date >= ? AND date < ?",
                           {itemId, start.secondsSinceEpoch(), end.secondsSinceEpoch()}, "date DESC, id DESC");
    if (existing.empty()) {
      book_rows::insertCompanion(c, RatesCompanion::insert(itemId, day, rate), stamp);
      continue;
    }
    // With several live rates that day, the latest date and then the highest id is updated and the
    // others stay as they are. An item listed twice finds its own first row here, so its last rate
    // stands.
    MarketRate r = existing.front();
    r.rate = rate;
    r.updatedAt = DateTime::utcFromMillis(stamp);
    book_rows::updateWhole(c, r, /*liveOnly=*/true);
  }
}

}  // namespace kestrava::ledger_store
