#pragma once
// The ledger's reads and writes of the book tables, each one job body on the worker's
// connection: the ledger holder runs them through AppDatabase::run/transaction and speaks only
// rows and companions. Every value reaches SQL as a bound parameter.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/book_rows.h"
#include "data/companions.h"
#include "data/joint_rows.h"
#include "data/keyed_rows.h"
#include "data/ledger_writes.h"
#include "data/sqlite.h"
#include "domain/ledger_math.h"
#include "domain/rows.h"

namespace kestrava {

namespace ledger_store {

// ---- reads ----

// The live rows of R's table in rowid order.
template <typename R>
std::vector<R> liveRows(Connection& c) {
  return book_rows::select<R>(c);
}
// The live accounts, Cash first, then by sort order and id.
std::vector<Account> liveAccounts(Connection& c);
// Live lines and payments of a bill, as stored.
std::pair<int64_t, int64_t> billLineAndPaymentCounts(Connection& c, const std::string& billId);

// ---- bills ----

// Adds the bill with its lines and the payments of at least one paisa; answers the new id.
std::string addBill(Connection& c, const BillsCompanion& header, const std::vector<TradesCompanion>& lines,
                    const std::vector<AccountAmount>& paid);
// addBill and the stock loss of what was left of the item, in the caller's one transaction, so
// that a sale that emptied the stock never lands without its loss.
std::string addBillWithLoss(Connection& c, const BillsCompanion& header, const std::vector<TradesCompanion>& lines,
                            const std::vector<AccountAmount>& paid, const StockLossesCompanion& loss);
// Rewrites the live bill under a new revision with exactly these lines and payments; throws
// BillGoneError (nothing written) when it is no longer live.
void replaceBill(Connection& c, const Bill& bill, const std::vector<TradesCompanion>& lines,
                 const std::vector<AccountAmount>& paid);
// Rewrites the bill keeping its stored lines, each replaced by the changed line with its id.
void updateBill(Connection& c, const Bill& bill, const std::vector<Trade>& changedLines,
                const std::vector<AccountAmount>& paid);
void deleteBill(Connection& c, const std::string& billId);
// Deletes one line: the bill is rewritten with the others (its payments kept whole), or deleted
// with its payments when it was the last line.
void deleteTrade(Connection& c, const std::string& lineId);
// The same, finding the bill's rows from the holder's worker-side copy by rowid rather than by
// scanning the tables for its id (the scan remains when the copy cannot answer).
void replaceBill(Connection& c, const JointRows& joint, const Bill& bill, const std::vector<TradesCompanion>& lines,
                 const std::vector<AccountAmount>& paid);
void updateBill(Connection& c, const JointRows& joint, const Bill& bill, const std::vector<Trade>& changedLines,
                const std::vector<AccountAmount>& paid);
void deleteBill(Connection& c, const JointRows& joint, const std::string& billId);
void deleteTrade(Connection& c, const JointRows& joint, const std::string& lineId);

// ---- entries ----

// Inserts the partial row at the current time; an absent id gets a new one.
template <CompanionType C>
void insert(Connection& c, const C& row) {
  book_rows::insertCompanion(c, row, nowMs());
}
// Inserts the party under a new id and answers it.
std::string addParty(Connection& c, const PartiesCompanion& party);
// Adds a bank account after the others; answers its id.
std::string addAccount(Connection& c, const std::string& name);

// Writes the whole row by its id, stamped now, only while it is live (a row deleted meanwhile,
// here or by sync, is not brought back); true when it was written.
template <typename R>
bool updateLive(Connection& c, R row) {
  row.updatedAt = DateTime::utcFromMillis(nowMs());
  return book_rows::updateWhole(c, row, /*liveOnly=*/true) > 0;
}
void reorderAccounts(Connection& c, const std::vector<std::string>& ids);

// Soft-deletes the live row of R's table with this id.
template <typename R>
void deleteById(Connection& c, const std::string& id) {
  book_rows::softDelete<R>(c, "id = ?", {id}, nowMs());
}
// Guarded deletes: false (nothing written) while live rows still name the row.
bool deleteItem(Connection& c, const std::string& id);
bool deleteParty(Connection& c, const std::string& id);
bool deleteAccount(Connection& c, const std::string& id);

// ---- day records ----

void setOpening(Connection& c, const DateTime& day, int64_t amount);
// Sets the day's opening only when the day has no live row yet (another device may have set it
// meanwhile); true when written.
bool setOpeningIfNone(Connection& c, const DateTime& day, int64_t amount);
void setCounted(Connection& c, const DateTime& day, std::optional<int64_t> amount);
void setBalance(Connection& c, const std::string& accountId, const DateTime& day, int64_t amount);
// Item id -> rate of the day, written in the given order: a live rate of that item and day is
// updated, else a new one added.
void setTodayRates(Connection& c, const std::vector<std::pair<std::string, int64_t>>& rates, const DateTime& day);

}  // namespace ledger_store
}  // namespace kestrava
