/*
 * Declares the tables as X-macros: nothing here produces code until a file passes its own macro as
 * X, T or S, which then expands once per column or table. The fourteen book lists open with
 * KESTRAVA_BOOK_HEAD under the same X, so its four columns lead each of them, while the three sync
 * lists leave it out. The table lists pass each column list on by name, unexpanded, so that the
 * receiving macro can apply it to any X it likes. A change here alters the CREATE TABLE text but
 * not a table already in a user's database, which needs an upgrade step.
 */
#pragma once
// The book's seventeen tables, each declared once. Everything else that walks a table's columns
// is derived from these lists at compile time: the row type's fields and field names, equality,
// hash and text form (domain/rows.h), the companion (data/companions.h), the row readers and
// statement binders (data/row_reading.cpp, data/book_rows.h), insert validation and the table
// descriptor (data/table_descriptors.*) and the CREATE TABLE text (data/schema.cpp).
//
// A column list calls X(field, "sql_name", Kind, "SQL default", "constraint") once per column,
// in column order; an empty default or constraint means none. Kinds are in domain/columns.h.
// The upgrade snapshots (data/migration_schema.cpp) are history and do not follow these lists.
#include "domain/columns.h"

// The four columns every book table begins with.
#define KESTRAVA_BOOK_HEAD(X)                       \
  X(id, "id", col::NewId, "", "")                   \
  X(createdAt, "created_at", col::NowStamp, "", "") \
  X(updatedAt, "updated_at", col::NowStamp, "", "") \
  X(deletedAt, "deleted_at", col::Null<col::Stamp>, "", "")

// This list puts no uniqueness on code, and the column may be null. itemCodes in
// domain/code_entry.cpp relies on neither: it skips items without a code and keeps the first in
// list order when two share one.
#define KESTRAVA_ITEMS_COLUMNS(X)                        \
  KESTRAVA_BOOK_HEAD(X)                                  \
  X(nameEn, "name_en", col::Text, "", "")                \
  X(nameMl, "name_ml", col::Text, "", "")                \
  X(code, "code", col::Null<col::Text>, "", "")          \
  X(openingStock, "opening_stock", col::Real, "0.0", "") \
  X(openingRate, "opening_rate", col::Integer, "0", "")

// A default is SQL text pasted into the table's declaration, so the quotes of a string literal
// belong inside the C++ string. The name has no default, so an insert that leaves it out has
// nothing to fall back on, while phone, place and openingBalance have one.
#define KESTRAVA_PARTIES_COLUMNS(X)      \
  KESTRAVA_BOOK_HEAD(X)                  \
  X(name, "name", col::Text, "", "")     \
  X(phone, "phone", col::Text, "''", "") \
  X(place, "place", col::Text, "''", "") \
  X(openingBalance, "opening_balance", col::Integer, "0", "")

// A null partyId satisfies its REFERENCES clause, so a bill can stand without a party. visitId and
// rev hold ids too but carry no REFERENCES, so the database does not check what they point to.
// lineRounding falls back to 'none' here and to 'floor' in shop_settings: a bill inserted without
// it does not take on the shop's setting, and the code that makes the bill has to pass the value.
#define KESTRAVA_BILLS_COLUMNS(X)                                               \
  KESTRAVA_BOOK_HEAD(X)                                                         \
  X(kind, "kind", col::Enum<TradeKind>, "", "")                                 \
  X(date, "date", col::Date, "", "")                                            \
  X(partyId, "party_id", col::Null<col::IdText>, "", "REFERENCES parties (id)") \
  X(note, "note", col::PooledText, "''", "")                                    \
  X(roundOff, "round_off", col::Integer, "0", "")                               \
  X(lineRounding, "line_rounding", col::Enum<LineRounding>, "'none'", "")       \
  X(visitId, "visit_id", col::Null<col::IdText>, "", "")                        \
  X(rev, "rev", col::Null<col::IdText>, "", "")

// billId is not nullable, which is why billIdOf for a Trade in domain/bill_index.h can return its
// address without a test, unlike the one for a Payment. bags is nullable, so a line without a bag
// count stays distinct from one with 0 bags. Quantity and rate have no default, so leaving one out
// cannot quietly become a zero.
#define KESTRAVA_TRADES_COLUMNS(X)                               \
  KESTRAVA_BOOK_HEAD(X)                                          \
  X(billId, "bill_id", col::IdText, "", "REFERENCES bills (id)") \
  X(itemId, "item_id", col::IdText, "", "REFERENCES items (id)") \
  X(quantity, "quantity", col::Real, "", "")                     \
  X(bags, "bags", col::Null<col::Integer>, "", "")               \
  X(deductionPct, "deduction_pct", col::Real, "0.0", "")         \
  X(bagKg, "bag_kg", col::Real, "0.0", "")                       \
  X(rate, "rate", col::Integer, "", "")                          \
  X(billRev, "bill_rev", col::Null<col::IdText>, "", "")

// The escaped quotes reach SQL as plain ones around the column name. The CHECK limits archived to
// 0 and 1 in the database itself, whatever code writes the row; the default "0" has to pass it
// too.
#define KESTRAVA_ACCOUNTS_COLUMNS(X)                \
  KESTRAVA_BOOK_HEAD(X)                             \
  X(name, "name", col::Text, "", "")                \
  X(kind, "kind", col::Enum<AccountKind>, "", "")   \
  X(sortOrder, "sort_order", col::Integer, "0", "") \
  X(archived, "archived", col::Bool, "0", "CHECK (\"archived\" IN (0, 1))")

// Party and bill are each optional, but the account is required. A payment with a null billId
// makes billIdOf in domain/bill_index.h return nullptr, so code that groups payments by bill must
// expect rows that belong to none. The note is PooledText here and in bills, but plain Text in the
// other tables that have one; the SQL default is the same.
#define KESTRAVA_PAYMENTS_COLUMNS(X)                                            \
  KESTRAVA_BOOK_HEAD(X)                                                         \
  X(partyId, "party_id", col::Null<col::IdText>, "", "REFERENCES parties (id)") \
  X(billId, "bill_id", col::Null<col::IdText>, "", "REFERENCES bills (id)")     \
  X(accountId, "account_id", col::IdText, "", "REFERENCES accounts (id)")       \
  X(date, "date", col::Date, "", "")                                            \
  X(amount, "amount", col::Integer, "", "")                                     \
  X(direction, "direction", col::Enum<PaymentDirection>, "", "")                \
  X(note, "note", col::PooledText, "''", "")                                    \
  X(billRev, "bill_rev", col::Null<col::IdText>, "", "")

// A rule over several columns, such as one rate per item, date and market, has no place in this
// list: an X entry holds the constraint of a single column, and T passes no table constraint as S
// does. Code that reads rates should not take such a rule from here.
#define KESTRAVA_RATES_COLUMNS(X)                                \
  KESTRAVA_BOOK_HEAD(X)                                          \
  X(itemId, "item_id", col::IdText, "", "REFERENCES items (id)") \
  X(date, "date", col::Date, "", "")                             \
  X(rate, "rate", col::Integer, "", "")                          \
  X(market, "market", col::Text, "''", "")

// Both ends refer to accounts and neither is nullable, so a transfer names two accounts; the list
// does not compare them with each other. person is free text, not a reference to parties.
#define KESTRAVA_TRANSFERS_COLUMNS(X)                                              \
  KESTRAVA_BOOK_HEAD(X)                                                            \
  X(fromAccountId, "from_account_id", col::IdText, "", "REFERENCES accounts (id)") \
  X(toAccountId, "to_account_id", col::IdText, "", "REFERENCES accounts (id)")     \
  X(date, "date", col::Date, "", "")                                               \
  X(amount, "amount", col::Integer, "", "")                                        \
  X(person, "person", col::Text, "''", "")                                         \
  X(note, "note", col::Text, "''", "")

// The account is required and must exist in accounts, and date and amount have no default, so only
// the note can be left to SQL. Moving an entry moves the column in everything expanded from the
// list at once, which keeps those expansions in step with one another.
#define KESTRAVA_EXPENSES_COLUMNS(X)                                      \
  KESTRAVA_BOOK_HEAD(X)                                                   \
  X(date, "date", col::Date, "", "")                                      \
  X(accountId, "account_id", col::IdText, "", "REFERENCES accounts (id)") \
  X(amount, "amount", col::Integer, "", "")                               \
  X(note, "note", col::Text, "''", "")

// counted is nullable and has no default, so a day without a count stays distinct from one counted
// as 0. opening cannot make that distinction: left out, it becomes 0.
#define KESTRAVA_CASH_DAYS_COLUMNS(X)          \
  KESTRAVA_BOOK_HEAD(X)                        \
  X(date, "date", col::Date, "", "")           \
  X(opening, "opening", col::Integer, "0", "") \
  X(counted, "counted", col::Null<col::Integer>, "", "")

// amount has no default, unlike opening in cash_days, so a balance row cannot come to mean zero
// merely because the insert left the amount out.
#define KESTRAVA_ACCOUNT_BALANCES_COLUMNS(X)                              \
  KESTRAVA_BOOK_HEAD(X)                                                   \
  X(accountId, "account_id", col::IdText, "", "REFERENCES accounts (id)") \
  X(date, "date", col::Date, "", "")                                      \
  X(amount, "amount", col::Integer, "", "")

// The id is the ordinary one of the book head, so nothing in this list holds the table to one row,
// as the CHECK of sync_state does. The default of lineRounding must be a spelling that the
// LineRounding kind can read back: renaming a stored value means changing it here and in bills as
// well.
#define KESTRAVA_SHOP_SETTINGS_COLUMNS(X)                 \
  KESTRAVA_BOOK_HEAD(X)                                   \
  X(businessName, "business_name", col::Text, "''", "")   \
  X(phone, "phone", col::Text, "''", "")                  \
  X(place, "place", col::Text, "''", "")                  \
  X(bagSmall, "bag_small", col::Real, "0.1", "")          \
  X(bagPerUnit, "bag_per_unit", col::Real, "0.2", "")     \
  X(bagThreshold, "bag_threshold", col::Real, "40.0", "") \
  X(bagUnit, "bag_unit", col::Real, "50.0", "")           \
  X(lineRounding, "line_rounding", col::Enum<LineRounding>, "'floor'", "")

// Unlike an expense or a transfer, this row names no account, so an account cannot be worked out
// from the row alone.
#define KESTRAVA_CASH_ADDS_COLUMNS(X)       \
  KESTRAVA_BOOK_HEAD(X)                     \
  X(date, "date", col::Date, "", "")        \
  X(amount, "amount", col::Integer, "", "") \
  X(note, "note", col::Text, "''", "")

// kg is a Real, like a trade's quantity, and has no default. The item is required and must exist
// in items, which is why items comes earlier in the table order.
#define KESTRAVA_STOCK_LOSSES_COLUMNS(X)                         \
  KESTRAVA_BOOK_HEAD(X)                                          \
  X(itemId, "item_id", col::IdText, "", "REFERENCES items (id)") \
  X(date, "date", col::Date, "", "")                             \
  X(kg, "kg", col::Real, "", "")                                 \
  X(note, "note", col::Text, "''", "")

// The sync tables carry no stamps; changed_at and the push/pull times are plain milliseconds.
#define KESTRAVA_SYNC_OUTBOX_COLUMNS(X)         \
  X(tableName, "table_name", col::Text, "", "") \
  X(rowId, "row_id", col::Text, "", "")         \
  X(changedAt, "changed_at", col::Integer, "", "")

// The two constraints on id work together: the CHECK refuses any value but 1 and the primary key
// refuses a second 1, so the table holds at most one row. The device and shop ids and both times
// may be null, so a row can exist before they are known, with cursor starting at 0.
#define KESTRAVA_SYNC_STATE_COLUMNS(X)                            \
  X(id, "id", col::SingleRowId, "", "PRIMARY KEY CHECK (id = 1)") \
  X(deviceId, "device_id", col::Null<col::Text>, "", "")          \
  X(shopId, "shop_id", col::Null<col::Text>, "", "")              \
  X(cursor, "cursor", col::Integer, "0", "")                      \
  X(lastPushAt, "last_push_at", col::Null<col::Integer>, "", "")  \
  X(lastPullAt, "last_pull_at", col::Null<col::Integer>, "", "")  \
  X(needsFullResync, "needs_full_resync", col::Bool, "FALSE", "")

// Only the primary key is set: with no CHECK on the value, this table is not held to one row as
// sync_state is. An X for this list must cope with a single column, for instance when it writes
// separators.
#define KESTRAVA_SYNC_APPLYING_COLUMNS(X) X(id, "id", col::Integer, "", "PRIMARY KEY")

// The fourteen book tables in schema order:
// T(row type, companion, descriptor class, declaration function, "sql name", column list).
#define KESTRAVA_BOOK_TABLES(T)                                                                              \
  T(Item, ItemsCompanion, ItemsTable, itemsDecl, "items", KESTRAVA_ITEMS_COLUMNS)                            \
  T(Party, PartiesCompanion, PartiesTable, partiesDecl, "parties", KESTRAVA_PARTIES_COLUMNS)                 \
  T(Bill, BillsCompanion, BillsTable, billsDecl, "bills", KESTRAVA_BILLS_COLUMNS)                            \
  T(Trade, TradesCompanion, TradesTable, tradesDecl, "trades", KESTRAVA_TRADES_COLUMNS)                      \
  T(Account, AccountsCompanion, AccountsTable, accountsDecl, "accounts", KESTRAVA_ACCOUNTS_COLUMNS)          \
  T(Payment, PaymentsCompanion, PaymentsTable, paymentsDecl, "payments", KESTRAVA_PAYMENTS_COLUMNS)          \
  T(MarketRate, RatesCompanion, RatesTable, ratesDecl, "rates", KESTRAVA_RATES_COLUMNS)                      \
  T(Transfer, TransfersCompanion, TransfersTable, transfersDecl, "transfers", KESTRAVA_TRANSFERS_COLUMNS)    \
  T(Expense, ExpensesCompanion, ExpensesTable, expensesDecl, "expenses", KESTRAVA_EXPENSES_COLUMNS)          \
  T(CashDay, CashDaysCompanion, CashDaysTable, cashDaysDecl, "cash_days", KESTRAVA_CASH_DAYS_COLUMNS)        \
  T(AccountBalance, AccountBalancesCompanion, AccountBalancesTable, accountBalancesDecl, "account_balances", \
    KESTRAVA_ACCOUNT_BALANCES_COLUMNS)                                                                       \
  T(ShopSetting, ShopSettingsCompanion, ShopSettingsTable, shopSettingsDecl, "shop_settings",                \
    KESTRAVA_SHOP_SETTINGS_COLUMNS)                                                                          \
  T(CashAdd, CashAddsCompanion, CashAddsTable, cashAddsDecl, "cash_adds", KESTRAVA_CASH_ADDS_COLUMNS)        \
  T(StockLoss, StockLossesCompanion, StockLossesTable, stockLossesDecl, "stock_losses", KESTRAVA_STOCK_LOSSES_COLUMNS)

// The three sync tables, after the book tables in the descriptor list:
// S(row type, companion or void, descriptor class, declaration function, "sql name",
//   column list, "table constraint").
#define KESTRAVA_SYNC_TABLES(S)                                                                                \
  S(OutboxEntry, void, SyncOutbox, syncOutboxDecl, "sync_outbox", KESTRAVA_SYNC_OUTBOX_COLUMNS,                \
    "PRIMARY KEY(table_name, row_id)")                                                                         \
  S(SyncStateRow, SyncStateCompanion, SyncState, syncStateDecl, "sync_state", KESTRAVA_SYNC_STATE_COLUMNS, "") \
  S(SyncApplyingData, SyncApplyingCompanion, SyncApplying, syncApplyingDecl, "sync_applying",                  \
    KESTRAVA_SYNC_APPLYING_COLUMNS, "")
