/*
 * Carries the ledger's rows between SQLite result columns and their structs. For each row type,
 * columns() fixes an order, read() takes the fields out by position in that order, and values()
 * gives them back in it; the header's templates build their SQL from columns() and bind values()
 * to it. The three therefore have to change together, along with the field order of the struct.
 * The two functions at the end look at live rows only, those whose deleted_at is NULL.
 */
#include "logic/ledger_rows.h"

#include <stdexcept>

namespace kestrava::ledger_rows {

namespace {

// Column readers by position. A column holding a value of the wrong kind fails the read rather
// than being coerced silently.
std::string textAt(sqlite3_stmt* s, int i) {
  // The type is asked before the text is fetched, because sqlite3_column_text may convert the
  // value and the type is then no longer defined. NULL fails here too; columns that may be NULL go
  // through textOrNull.
  const int t = sqlite3_column_type(s, i);
  if (t != SQLITE_TEXT) throw std::runtime_error(std::string("column ") + sqlite3_column_name(s, i) + " is not text");
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  // The length comes from SQLite and not from a terminator, so text with a zero byte inside is
  // kept whole. The copy is needed because the pointer is good only until the statement steps on.
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i)));
}
// Only NULL becomes an empty value; a number in a nullable text column still throws in textAt.
Nullable<std::string> textOrNull(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  return textAt(s, i);
}
// A real such as 3.7 is refused, where sqlite3_column_int64 alone would cut it to 3.
int64_t intAt(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) != SQLITE_INTEGER)
    throw std::runtime_error(std::string("column ") + sqlite3_column_name(s, i) + " is not an integer");
  return sqlite3_column_int64(s, i);
}
Nullable<int64_t> intOrNull(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  return intAt(s, i);
}
// Takes both number types, so a stored 50 reads as 50.0; NULL and text throw.
double realAt(sqlite3_stmt* s, int i) {
  const int t = sqlite3_column_type(s, i);
  // REAL columns keep whole values as integers when written as such.
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER)
    throw std::runtime_error(std::string("column ") + sqlite3_column_name(s, i) + " is not a number");
  return sqlite3_column_double(s, i);
}
// Row stamps are whole milliseconds, while the entry dates below are whole seconds. Reading one as
// the other is off by a factor of 1000: the date 1700000000 read as milliseconds falls about 20
// days after the epoch.
DateTime stampAt(sqlite3_stmt* s, int i) { return DateTime::utcFromMillis(intAt(s, i)); }
Nullable<DateTime> stampOrNull(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  return stampAt(s, i);
}
// Counterpart of entryDate(): the same instant in seconds, handed back as a local time.
DateTime dateAt(sqlite3_stmt* s, int i) { return DateTime::localFromSeconds(intAt(s, i)); }
template <typename E>
E enumAt(sqlite3_stmt* s, int i) {
  // Enums are stored by name, as values() writes them through enumName, so renaming one changes
  // what the stored rows must match.
  return enumFromName<E>(textAt(s, i));
}
SqlValue name(std::string_view v) { return std::string(v); }

// Every table starts with these four in this order. The id must stay first, since upsert and
// updateWhole in the header treat column 0 as the key and leave it out of SET; a table's own
// columns start at position 4.
const std::vector<std::string> kCommon = {"id", "created_at", "updated_at", "deleted_at"};
std::vector<std::string> withCommon(std::initializer_list<const char*> rest) {
  std::vector<std::string> v = kCommon;
  for (const char* c : rest) v.emplace_back(c);
  return v;
}

}  // namespace

SqlValue stamp(const DateTime& t) { return t.millisecondsSinceEpoch(); }
// An empty value becomes a default SqlValue, which has to reach the database as NULL: a row counts
// as live by deleted_at IS NULL.
SqlValue stamp(const Nullable<DateTime>& t) { return t ? stamp(*t) : SqlValue{}; }
// Seconds, as dateAt() reads them; a fraction of a second does not survive the round trip.
SqlValue entryDate(const DateTime& t) { return t.secondsSinceEpoch(); }
SqlValue text(const Nullable<std::string>& t) { return t ? SqlValue(*t) : SqlValue{}; }
SqlValue integer(const Nullable<int64_t>& v) { return v ? SqlValue(*v) : SqlValue{}; }

// Positions 1 to 3 of kCommon. The id at 0 is read by each read() itself, and the statement has to
// be named `s` there.
#define COMMON_READ stampAt(s, 1), stampAt(s, 2), stampOrNull(s, 3)
// The same four columns for writing, id included; the row has to be named `r` where this is used.
#define COMMON_VALUES r.id, stamp(r.createdAt), stamp(r.updatedAt), stamp(r.deletedAt)

// items
const std::vector<std::string>& Table<Item>::columns() {
  // Built on the first call and kept, so the returned reference stays good and later queries do
  // not build the list again.
  static const auto c = withCommon({"name_en", "name_ml", "code", "opening_stock", "opening_rate"});
  return c;
}
// The numbers are places in columns(): 4 is name_en, 6 the code, which may be NULL, and 8
// opening_rate. A column put in the middle shifts every number after it.
Item Table<Item>::read(sqlite3_stmt* s) {
  return Item{textAt(s, 0), COMMON_READ, textAt(s, 4), textAt(s, 5), textOrNull(s, 6), realAt(s, 7), intAt(s, 8)};
}
std::vector<SqlValue> Table<Item>::values(const Item& r) {
  return {COMMON_VALUES, r.nameEn, r.nameMl, text(r.code), r.openingStock, r.openingRate};
}

// parties
const std::vector<std::string>& Table<Party>::columns() {
  static const auto c = withCommon({"name", "phone", "place", "opening_balance"});
  return c;
}
Party Table<Party>::read(sqlite3_stmt* s) {
  return Party{textAt(s, 0), COMMON_READ, textAt(s, 4), textAt(s, 5), textAt(s, 6), intAt(s, 7)};
}
std::vector<SqlValue> Table<Party>::values(const Party& r) {
  return {COMMON_VALUES, r.name, r.phone, r.place, r.openingBalance};
}

// bills
const std::vector<std::string>& Table<Bill>::columns() {
  static const auto c =
      withCommon({"kind", "date", "party_id", "note", "round_off", "line_rounding", "visit_id", "rev"});
  return c;
}
Bill Table<Bill>::read(sqlite3_stmt* s) {
  // Party, visit and revision (6, 10 and 11) may be NULL; the note at 7 may not, and a NULL there
  // fails the whole read.
  return Bill{textAt(s, 0),        COMMON_READ,     enumAt<TradeKind>(s, 4), dateAt(s, 5),
              textOrNull(s, 6),    textAt(s, 7),    intAt(s, 8),             enumAt<LineRounding>(s, 9),
              textOrNull(s, 10),   textOrNull(s, 11)};
}
std::vector<SqlValue> Table<Bill>::values(const Bill& r) {
  return {COMMON_VALUES, name(enumName(r.kind)), entryDate(r.date), text(r.partyId), r.note, r.roundOff,
          name(enumName(r.lineRounding)), text(r.visitId), text(r.rev)};
}

// trades
const std::vector<std::string>& Table<Trade>::columns() {
  static const auto c =
      withCommon({"bill_id", "item_id", "quantity", "bags", "deduction_pct", "bag_kg", "rate", "bill_rev"});
  return c;
}
Trade Table<Trade>::read(sqlite3_stmt* s) {
  // Bags may be NULL, which is kept apart from 0. Quantity, deduction and bag weight are reals,
  // the rate an integer.
  return Trade{textAt(s, 0), COMMON_READ,  textAt(s, 4), textAt(s, 5), realAt(s, 6),
               intOrNull(s, 7), realAt(s, 8), realAt(s, 9), intAt(s, 10), textOrNull(s, 11)};
}
std::vector<SqlValue> Table<Trade>::values(const Trade& r) {
  return {COMMON_VALUES, r.billId, r.itemId, r.quantity, integer(r.bags), r.deductionPct, r.bagKg, r.rate, text(r.billRev)};
}

// accounts
const std::vector<std::string>& Table<Account>::columns() {
  static const auto c = withCommon({"name", "kind", "sort_order", "archived"});
  return c;
}
Account Table<Account>::read(sqlite3_stmt* s) {
  // Any number but 0 reads as archived; values() writes only 1 or 0.
  return Account{textAt(s, 0), COMMON_READ, textAt(s, 4), enumAt<AccountKind>(s, 5), intAt(s, 6), intAt(s, 7) != 0};
}
std::vector<SqlValue> Table<Account>::values(const Account& r) {
  return {COMMON_VALUES, r.name, name(enumName(r.kind)), r.sortOrder, int64_t{r.archived ? 1 : 0}};
}

// payments
const std::vector<std::string>& Table<Payment>::columns() {
  static const auto c =
      withCommon({"party_id", "bill_id", "account_id", "date", "amount", "direction", "note", "bill_rev"});
  return c;
}
Payment Table<Payment>::read(sqlite3_stmt* s) {
  // A payment may lack a party, a bill or both, but not an account.
  return Payment{textAt(s, 0), COMMON_READ, textOrNull(s, 4), textOrNull(s, 5), textAt(s, 6), dateAt(s, 7),
                 intAt(s, 8),  enumAt<PaymentDirection>(s, 9), textAt(s, 10), textOrNull(s, 11)};
}
std::vector<SqlValue> Table<Payment>::values(const Payment& r) {
  return {COMMON_VALUES, text(r.partyId), text(r.billId), r.accountId, entryDate(r.date), r.amount,
          name(enumName(r.direction)), r.note, text(r.billRev)};
}

// rates
const std::vector<std::string>& Table<MarketRate>::columns() {
  static const auto c = withCommon({"item_id", "date", "rate", "market"});
  return c;
}
MarketRate Table<MarketRate>::read(sqlite3_stmt* s) {
  return MarketRate{textAt(s, 0), COMMON_READ, textAt(s, 4), dateAt(s, 5), intAt(s, 6), textAt(s, 7)};
}
std::vector<SqlValue> Table<MarketRate>::values(const MarketRate& r) {
  return {COMMON_VALUES, r.itemId, entryDate(r.date), r.rate, r.market};
}

// transfers
const std::vector<std::string>& Table<Transfer>::columns() {
  static const auto c = withCommon({"from_account_id", "to_account_id", "date", "amount", "person", "note"});
  return c;
}
Transfer Table<Transfer>::read(sqlite3_stmt* s) {
  return Transfer{textAt(s, 0), COMMON_READ, textAt(s, 4), textAt(s, 5), dateAt(s, 6), intAt(s, 7), textAt(s, 8), textAt(s, 9)};
}
std::vector<SqlValue> Table<Transfer>::values(const Transfer& r) {
  return {COMMON_VALUES, r.fromAccountId, r.toAccountId, entryDate(r.date), r.amount, r.person, r.note};
}

// expenses
const std::vector<std::string>& Table<Expense>::columns() {
  static const auto c = withCommon({"date", "account_id", "amount", "note"});
  return c;
}
Expense Table<Expense>::read(sqlite3_stmt* s) {
  return Expense{textAt(s, 0), COMMON_READ, dateAt(s, 4), textAt(s, 5), intAt(s, 6), textAt(s, 7)};
}
std::vector<SqlValue> Table<Expense>::values(const Expense& r) {
  return {COMMON_VALUES, entryDate(r.date), r.accountId, r.amount, r.note};
}

// cash_days
const std::vector<std::string>& Table<CashDay>::columns() {
  static const auto c = withCommon({"date", "opening", "counted"});
  return c;
}
CashDay Table<CashDay>::read(sqlite3_stmt* s) {
  // A NULL in counted means no count is stored for the day, which differs from a count of 0.
  return CashDay{textAt(s, 0), COMMON_READ, dateAt(s, 4), intAt(s, 5), intOrNull(s, 6)};
}
std::vector<SqlValue> Table<CashDay>::values(const CashDay& r) {
  return {COMMON_VALUES, entryDate(r.date), r.opening, integer(r.counted)};
}

// account_balances
const std::vector<std::string>& Table<AccountBalance>::columns() {
  static const auto c = withCommon({"account_id", "date", "amount"});
  return c;
}
AccountBalance Table<AccountBalance>::read(sqlite3_stmt* s) {
  return AccountBalance{textAt(s, 0), COMMON_READ, textAt(s, 4), dateAt(s, 5), intAt(s, 6)};
}
std::vector<SqlValue> Table<AccountBalance>::values(const AccountBalance& r) {
  return {COMMON_VALUES, r.accountId, entryDate(r.date), r.amount};
}

// cash_adds
const std::vector<std::string>& Table<CashAdd>::columns() {
  static const auto c = withCommon({"date", "amount", "note"});
  return c;
}
CashAdd Table<CashAdd>::read(sqlite3_stmt* s) {
  return CashAdd{textAt(s, 0), COMMON_READ, dateAt(s, 4), intAt(s, 5), textAt(s, 6)};
}
std::vector<SqlValue> Table<CashAdd>::values(const CashAdd& r) {
  return {COMMON_VALUES, entryDate(r.date), r.amount, r.note};
}

// stock_losses
const std::vector<std::string>& Table<StockLoss>::columns() {
  static const auto c = withCommon({"item_id", "date", "kg", "note"});
  return c;
}
StockLoss Table<StockLoss>::read(sqlite3_stmt* s) {
  return StockLoss{textAt(s, 0), COMMON_READ, textAt(s, 4), dateAt(s, 5), realAt(s, 6), textAt(s, 7)};
}
std::vector<SqlValue> Table<StockLoss>::values(const StockLoss& r) {
  return {COMMON_VALUES, r.itemId, entryDate(r.date), r.kg, r.note};
}

// shop_settings
const std::vector<std::string>& Table<ShopSetting>::columns() {
  static const auto c = withCommon({"business_name", "phone", "place", "bag_small", "bag_per_unit", "bag_threshold",
                                    "bag_unit", "line_rounding"});
  return c;
}
ShopSetting Table<ShopSetting>::read(sqlite3_stmt* s) {
  // The four bag settings at 7 to 10 are all reals, so a swap among them would pass the type
  // checks unnoticed; their order has to follow columns().
  return ShopSetting{textAt(s, 0), COMMON_READ, textAt(s, 4), textAt(s, 5), textAt(s, 6), realAt(s, 7),
                     realAt(s, 8), realAt(s, 9), realAt(s, 10), enumAt<LineRounding>(s, 11)};
}
std::vector<SqlValue> Table<ShopSetting>::values(const ShopSetting& r) {
  return {COMMON_VALUES, r.businessName, r.phone, r.place, r.bagSmall, r.bagPerUnit, r.bagThreshold, r.bagUnit,
          name(enumName(r.lineRounding))};
}

#undef COMMON_READ
#undef COMMON_VALUES

// Rows already deleted are left out, so a second call does not move their deletion time. Both
// columns get the same stamp.
int64_t softDelete(Connection& c, const char* table, const std::string& where, std::vector<SqlValue> args,
                   int64_t stampMs) {
  // The two stamps go first because their placeholders in SET come before those of `where`: with
  // "bill_id = ?" and one argument, the bound list is stamp, stamp, bill id.
  std::vector<SqlValue> all{stampMs, stampMs};
  all.insert(all.end(), args.begin(), args.end());
  // The brackets keep an OR inside `where` from reaching deleted rows, since AND binds tighter.
  // `table` and `where` go into the SQL as they are, so they must be fixed text, with the values
  // in `args`.
  return c.execute(std::string("UPDATE ") + table + " SET deleted_at = ?, updated_at = ? WHERE deleted_at IS NULL AND (" +
                       where + ")",
                   all);
}

bool any(Connection& c, const char* table, const std::string& where, const std::vector<SqlValue>& args) {
  // LIMIT 1 ends the search at the first match, as only its existence counts. An empty `where`
  // would leave "()", which SQLite rejects, so a condition is always needed.
  const auto rows =
      c.select(std::string("SELECT 1 AS found FROM ") + table + " WHERE deleted_at IS NULL AND (" + where + ") LIMIT 1", args);
  return !rows.empty();
}

}  // namespace kestrava::ledger_rows
