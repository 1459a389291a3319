/*
 * Holds the column and table definitions of schema versions 2 to 15 and turns them into SQL text
 * and per-version lists of tables, triggers and indexes. Columns are defined once, table shapes
 * point at them, and entitiesOf picks the shapes in force for a version and puts them in creation
 * order. The first call of schemaSnapshot builds everything; later calls return references into
 * the same static storage, so the pointers between snapshots, shapes and columns stay valid. A new
 * version needs its shapes, its branch in entitiesOf, and a wider range check, loop and array in
 * schemaSnapshot.
 */
#include "data/migration_schema.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace kestrava {

// Decided by a case-sensitive text search: "NULL REFERENCES parties(id)" and an empty constraint
// both count as nullable, "NOT NULL DEFAULT 0" does not.
bool ColumnDef::nullable() const { return constraint.find("NOT NULL") == std::string::npos; }

// {"code", "TEXT", "NULL"} gives "code TEXT NULL"; with an empty constraint, as for device_id, the
// result is "device_id TEXT" with no trailing space.
std::string ColumnDef::definition() const {
  std::string out = name + " " + type;
  if (!constraint.empty()) out += " " + constraint;
  return out;
}

// Names are compared exactly, including case. The result refers to the shared definition, not to a
// copy held by this shape.
const ColumnDef& TableShape::column(std::string_view sqlName) const {
  for (const ColumnDef* c : columns) {
    if (c->name == sqlName) return *c;
  }
  throw std::out_of_range("table " + name + " has no column " + std::string(sqlName));
}

std::string TableShape::createSql() const { return createSqlNamed(name); }

// The name goes in unquoted, and rebuildTable passes its temporary name here to get the same
// columns under another table name. IF NOT EXISTS means that a table already there is left as it
// is, whatever its columns.
std::string TableShape::createSqlNamed(std::string_view tableName) const {
  std::string out = "CREATE TABLE IF NOT EXISTS " + std::string(tableName) + " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ", ";
    out += columns[i]->definition();
  }
  // Each constraint brings its own leading comma, which relies on the shape having at least one
  // column.
  for (const std::string& c : constraints) out += ", " + c;
  out += ");";
  return out;
}

// The pointers lead to the shared shapes, so two versions with the same table shape return the
// same pointer.
std::vector<const TableShape*> SchemaSnapshot::tables() const {
  std::vector<const TableShape*> out;
  for (const SchemaEntity& e : entities_) {
    if (e.kind == SchemaEntity::Kind::table) out.push_back(e.table);
  }
  return out;
}

// Unlike tables(), this returns pointers into `entities_` itself, so they belong to this snapshot
// and last only while that vector is unchanged.
std::vector<const SchemaEntity*> SchemaSnapshot::triggers() const {
  std::vector<const SchemaEntity*> out;
  for (const SchemaEntity& e : entities_) {
    if (e.kind == SchemaEntity::Kind::trigger) out.push_back(&e);
  }
  return out;
}

std::vector<const SchemaEntity*> SchemaSnapshot::indexes() const {
  std::vector<const SchemaEntity*> out;
  for (const SchemaEntity& e : entities_) {
    if (e.kind == SchemaEntity::Kind::index) out.push_back(&e);
  }
  return out;
}

// Both spellings are tried for each table, so "cash_days" and "cashDays" find the same shape.
// Triggers and indexes are passed over even when their name matches.
const TableShape& SchemaSnapshot::table(std::string_view name) const {
  for (const SchemaEntity& e : entities_) {
    if (e.kind == SchemaEntity::Kind::table && (e.name == name || lowerCamel(e.name) == name)) {
      return *e.table;
    }
  }
  throw std::out_of_range("version " + std::to_string(version_) + " has no table " + std::string(name));
}

// The kind is not checked, so "bills" returns the table's entity. Only the exact SQL name matches
// here; the camel case form does not.
const SchemaEntity& SchemaSnapshot::entity(std::string_view name) const {
  for (const SchemaEntity& e : entities_) {
    if (e.name == name) return e;
  }
  throw std::out_of_range("version " + std::to_string(version_) + " has no entity " + std::string(name));
}

// For "bills" and an insert this gives the trigger bills_outbox_insert, which records NEW.id and
// NEW.updated_at, so the table must have both columns. While sync_applying holds any row, nothing
// is recorded. A second change to the same row overwrites changed_at instead of adding an entry,
// which needs the key (table_name, row_id) on sync_outbox. There is no trigger for DELETE: setting
// deleted_at counts as an update, but removing a row outright leaves no entry.
std::string outboxTriggerSql(std::string_view table, bool onInsert) {
  const std::string t(table);
  const std::string suffix = onInsert ? "insert" : "update";
  const std::string event = onInsert ? "INSERT" : "UPDATE";
  return "CREATE TRIGGER " + t + "_outbox_" + suffix + " AFTER " + event + " ON " + t +
         " WHEN NOT EXISTS (SELECT 1 FROM sync_applying) BEGIN INSERT INTO sync_outbox "
         "(table_name, row_id, changed_at) VALUES ('" +
         t +
         "', NEW.id, NEW.updated_at) ON CONFLICT (table_name, row_id) DO UPDATE SET changed_at = "
         "excluded.changed_at;END";
}

// An underscore is dropped and raises the next character if that is a to z; a digit stays as it
// is. A leading underscore raises the first letter, so "_id" gives "Id".
std::string lowerCamel(std::string_view sqlName) {
  std::string out;
  bool up = false;
  for (char ch : sqlName) {
    if (ch == '_') {
      up = true;
      continue;
    }
    out += up && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    up = false;
  }
  return out;
}

namespace {

// Every column definition of every version, defined once and shared by the shapes that have it.
struct Columns {
  // Integer keys of versions 2 and 3.
  ColumnDef intId{"id", "INTEGER", "NOT NULL PRIMARY KEY AUTOINCREMENT"};
  // The four leading columns of every book table from version 4 on.
  ColumnDef id{"id", "TEXT", "NOT NULL"};
  ColumnDef createdAt{"created_at", "INTEGER", "NOT NULL"};
  ColumnDef updatedAt{"updated_at", "INTEGER", "NOT NULL"};
  // NULL marks a live row; the partial unique indexes below cover only such rows.
  ColumnDef deletedAt{"deleted_at", "INTEGER", "NULL"};

  ColumnDef nameEn{"name_en", "TEXT", "NOT NULL"};
  ColumnDef nameMl{"name_ml", "TEXT", "NOT NULL"};
  ColumnDef code{"code", "TEXT", "NULL"};
  ColumnDef openingStock{"opening_stock", "REAL", "NOT NULL DEFAULT 0.0"};
  // Members ending in Real give the REAL form of a column in versions 2 and 3. From version 4 the
  // same SQL name is INTEGER, so a step across that border has to convert the values and not just
  // copy them.
  ColumnDef openingRateReal{"opening_rate", "REAL", "NOT NULL DEFAULT 0.0"};
  ColumnDef openingRate{"opening_rate", "INTEGER", "NOT NULL DEFAULT 0"};

  ColumnDef name{"name", "TEXT", "NOT NULL"};
  ColumnDef phone{"phone", "TEXT", "NOT NULL DEFAULT ''"};
  ColumnDef place{"place", "TEXT", "NOT NULL DEFAULT ''"};
  ColumnDef openingBalanceReal{"opening_balance", "REAL", "NOT NULL DEFAULT 0.0"};
  ColumnDef openingBalance{"opening_balance", "INTEGER", "NOT NULL DEFAULT 0"};

  ColumnDef kind{"kind", "TEXT", "NOT NULL"};
  ColumnDef date{"date", "INTEGER", "NOT NULL"};
  // Members ending in Int refer to the integer keys of versions 2 and 3; their TEXT counterparts
  // go with the text ids from version 4 on.
  ColumnDef billPartyIdInt{"party_id", "INTEGER", "NULL REFERENCES parties(id)"};
  // Also serves as party_id of payments from version 7, where a payment may have no party.
  ColumnDef billPartyId{"party_id", "TEXT", "NULL REFERENCES parties(id)"};
  ColumnDef paidNowReal{"paid_now", "REAL", "NOT NULL DEFAULT 0.0"};
  // Part of bills up to version 6 only.
  ColumnDef paidNow{"paid_now", "INTEGER", "NOT NULL DEFAULT 0"};
  ColumnDef note{"note", "TEXT", "NOT NULL DEFAULT ''"};
  ColumnDef roundOff{"round_off", "INTEGER", "NOT NULL DEFAULT 0"};
  // Same SQL name as lineRoundingFloor but another default: bills start with 'none', shop_settings
  // with 'floor'.
  ColumnDef lineRoundingNone{"line_rounding", "TEXT", "NOT NULL DEFAULT 'none'"};
  ColumnDef visitId{"visit_id", "TEXT", "NULL"};
  ColumnDef rev{"rev", "TEXT", "NULL"};

  ColumnDef billIdInt{"bill_id", "INTEGER", "NOT NULL REFERENCES bills(id)"};
  ColumnDef billId{"bill_id", "TEXT", "NOT NULL REFERENCES bills(id)"};
  ColumnDef itemIdInt{"item_id", "INTEGER", "NOT NULL REFERENCES items(id)"};
  ColumnDef itemId{"item_id", "TEXT", "NOT NULL REFERENCES items(id)"};
  ColumnDef quantity{"quantity", "REAL", "NOT NULL"};
  ColumnDef bags{"bags", "INTEGER", "NULL"};
  ColumnDef deductionPct{"deduction_pct", "REAL", "NOT NULL DEFAULT 0.0"};
  ColumnDef bagKg{"bag_kg", "REAL", "NOT NULL DEFAULT 0.0"};
  ColumnDef rateReal{"rate", "REAL", "NOT NULL"};
  ColumnDef rate{"rate", "INTEGER", "NOT NULL"};
  ColumnDef billRev{"bill_rev", "TEXT", "NULL"};

  ColumnDef paymentPartyIdInt{"party_id", "INTEGER", "NOT NULL REFERENCES parties(id)"};
  // The required form, for payments of versions 4 to 6; later versions use the nullable
  // billPartyId.
  ColumnDef paymentPartyIdRequired{"party_id", "TEXT", "NOT NULL REFERENCES parties(id)"};
  // Nullable, unlike billId in trades: a payment can stand without a bill, a trade cannot.
  ColumnDef paymentBillId{"bill_id", "TEXT", "NULL REFERENCES bills(id)"};
  ColumnDef accountId{"account_id", "TEXT", "NOT NULL REFERENCES accounts(id)"};
  ColumnDef amountReal{"amount", "REAL", "NOT NULL"};
  ColumnDef amount{"amount", "INTEGER", "NOT NULL"};
  ColumnDef direction{"direction", "TEXT", "NOT NULL"};

  ColumnDef market{"market", "TEXT", "NOT NULL DEFAULT ''"};

  ColumnDef sortOrder{"sort_order", "INTEGER", "NOT NULL DEFAULT 0"};
  ColumnDef archived{"archived", "INTEGER", "NOT NULL DEFAULT 0 CHECK (archived IN (0, 1))"};

  ColumnDef fromAccountId{"from_account_id", "TEXT", "NOT NULL REFERENCES accounts(id)"};
  ColumnDef toAccountId{"to_account_id", "TEXT", "NOT NULL REFERENCES accounts(id)"};
  ColumnDef person{"person", "TEXT", "NOT NULL DEFAULT ''"};

  ColumnDef opening{"opening", "INTEGER", "NOT NULL DEFAULT 0"};
  // With no default and NULL allowed, a row without a count stays distinct from a count of 0.
  ColumnDef counted{"counted", "INTEGER", "NULL"};

  ColumnDef tableName{"table_name", "TEXT", "NOT NULL"};
  ColumnDef rowId{"row_id", "TEXT", "NOT NULL"};
  ColumnDef changedAt{"changed_at", "INTEGER", "NOT NULL"};

  // The key together with the check on 1 limits sync_state to a single row.
  ColumnDef syncStateId{"id", "INTEGER", "NOT NULL PRIMARY KEY CHECK (id = 1)"};
  ColumnDef deviceId{"device_id", "TEXT", ""};
  ColumnDef shopId{"shop_id", "TEXT", ""};
  ColumnDef cursor{"cursor", "INTEGER", "NOT NULL DEFAULT 0"};
  ColumnDef lastPushAt{"last_push_at", "INTEGER", ""};
  ColumnDef lastPullAt{"last_pull_at", "INTEGER", ""};
  ColumnDef needsFullResync{"needs_full_resync", "INTEGER", "NOT NULL DEFAULT FALSE"};
  ColumnDef applyingId{"id", "INTEGER", "NOT NULL PRIMARY KEY"};

  ColumnDef businessName{"business_name", "TEXT", "NOT NULL DEFAULT ''"};
  ColumnDef bagSmall{"bag_small", "REAL", "NOT NULL DEFAULT 0.1"};
  ColumnDef bagPerUnit{"bag_per_unit", "REAL", "NOT NULL DEFAULT 0.2"};
  ColumnDef bagThreshold{"bag_threshold", "REAL", "NOT NULL DEFAULT 40.0"};
  ColumnDef bagUnit{"bag_unit", "REAL", "NOT NULL DEFAULT 50.0"};
  ColumnDef lineRoundingFloor{"line_rounding", "TEXT", "NOT NULL DEFAULT 'floor'"};

  ColumnDef kg{"kg", "REAL", "NOT NULL"};
};

const std::string kPrimaryKeyId = "PRIMARY KEY(id)";

// Owns the columns and all shapes. Members are initialized in the order they are declared, so `c`
// and `all` must stay above the shapes that use them. The shapes point into `c`, so this object
// must not be moved once built.
struct Shapes {
  Columns c;
  std::vector<std::unique_ptr<TableShape>> all;

  // Each shape has its own heap allocation, so the returned pointer stays good when `all` grows.
  const TableShape* make(std::string name, std::vector<const ColumnDef*> cols, std::vector<std::string> constraints) {
    all.push_back(std::make_unique<TableShape>(TableShape{std::move(name), std::move(cols), std::move(constraints)}));
    return all.back().get();
  }
  // A book table from version 4 on: the four leading columns, then `rest`, keyed by id.
  const TableShape* book(std::string name, std::vector<const ColumnDef*> rest) {
    std::vector<const ColumnDef*> cols{&c.id, &c.createdAt, &c.updatedAt, &c.deletedAt};
    cols.insert(cols.end(), rest.begin(), rest.end());
    // The text id column carries only NOT NULL, so the key has to come as a table constraint; the
    // integer id of versions 2 and 3 has it in the column itself.
    return make(std::move(name), std::move(cols), {kPrimaryKeyId});
  }

  // Version 2 and 3.
  const TableShape* items2 = make("items", {&c.intId, &c.nameEn, &c.nameMl, &c.openingStock, &c.openingRateReal}, {});
  // The number in a member's name is the first version with that shape. It holds until a higher
  // number for the same table: bills7 serves versions 7 to 9, bills10 only version 10.
  const TableShape* items3 =
      make("items", {&c.intId, &c.nameEn, &c.nameMl, &c.code, &c.openingStock, &c.openingRateReal}, {});
  const TableShape* parties2 = make("parties", {&c.intId, &c.name, &c.phone, &c.place, &c.openingBalanceReal}, {});
  const TableShape* bills2 =
      make("bills", {&c.intId, &c.kind, &c.date, &c.billPartyIdInt, &c.paidNowReal, &c.note}, {});
  const TableShape* trades2 =
      make("trades", {&c.intId, &c.billIdInt, &c.itemIdInt, &c.quantity, &c.bags, &c.deductionPct, &c.rateReal}, {});
  const TableShape* payments2 =
      make("payments", {&c.intId, &c.paymentPartyIdInt, &c.date, &c.amountReal, &c.direction, &c.note}, {});
  const TableShape* rates2 = make("rates", {&c.intId, &c.itemIdInt, &c.date, &c.rateReal, &c.market}, {});

  // Version 4 to 15.
  const TableShape* items4 = book("items", {&c.nameEn, &c.nameMl, &c.code, &c.openingStock, &c.openingRate});
  const TableShape* parties4 = book("parties", {&c.name, &c.phone, &c.place, &c.openingBalance});
  const TableShape* bills4 = book("bills", {&c.kind, &c.date, &c.billPartyId, &c.paidNow, &c.note});
  const TableShape* bills6 = book("bills", {&c.kind, &c.date, &c.billPartyId, &c.paidNow, &c.note, &c.roundOff});
  // paid_now leaves bills in the same version in which payments gain bill_id and account_id.
  const TableShape* bills7 = book("bills", {&c.kind, &c.date, &c.billPartyId, &c.note, &c.roundOff});
  const TableShape* bills10 =
      book("bills", {&c.kind, &c.date, &c.billPartyId, &c.note, &c.roundOff, &c.lineRoundingNone});
  const TableShape* bills11 =
      book("bills", {&c.kind, &c.date, &c.billPartyId, &c.note, &c.roundOff, &c.lineRoundingNone, &c.visitId});
  const TableShape* bills12 =
      book("bills", {&c.kind, &c.date, &c.billPartyId, &c.note, &c.roundOff, &c.lineRoundingNone, &c.visitId, &c.rev});
  const TableShape* trades4 = book("trades", {&c.billId, &c.itemId, &c.quantity, &c.bags, &c.deductionPct, &c.rate});
  // bag_kg stands before rate. rebuildTable creates it in this place, while addColumn would put it
  // last.
  const TableShape* trades5 =
      book("trades", {&c.billId, &c.itemId, &c.quantity, &c.bags, &c.deductionPct, &c.bagKg, &c.rate});
  const TableShape* trades12 =
      book("trades", {&c.billId, &c.itemId, &c.quantity, &c.bags, &c.deductionPct, &c.bagKg, &c.rate, &c.billRev});
  const TableShape* payments4 =
      book("payments", {&c.paymentPartyIdRequired, &c.date, &c.amount, &c.direction, &c.note});
  const TableShape* payments7 =
      book("payments", {&c.billPartyId, &c.paymentBillId, &c.accountId, &c.date, &c.amount, &c.direction, &c.note});
  const TableShape* payments12 = book("payments", {&c.billPartyId, &c.paymentBillId, &c.accountId, &c.date, &c.amount,
                                                   &c.direction, &c.note, &c.billRev});
  const TableShape* rates4 = book("rates", {&c.itemId, &c.date, &c.rate, &c.market});
  const TableShape* accounts7 = book("accounts", {&c.name, &c.kind, &c.sortOrder, &c.archived});
  const TableShape* transfers7 =
      book("transfers", {&c.fromAccountId, &c.toAccountId, &c.date, &c.amount, &c.person, &c.note});
  const TableShape* expenses8 = book("expenses", {&c.date, &c.accountId, &c.amount, &c.note});
  const TableShape* cashDays8 = book("cash_days", {&c.date, &c.opening, &c.counted});
  const TableShape* accountBalances9 = book("account_balances", {&c.accountId, &c.date, &c.amount});
  // The outbox triggers name exactly these two key columns in ON CONFLICT; SQLite rejects that
  // clause without a matching unique key.
  const TableShape* syncOutbox12 =
      make("sync_outbox", {&c.tableName, &c.rowId, &c.changedAt}, {"PRIMARY KEY(table_name, row_id)"});
  // Built with make and not book, as the sync tables have neither the four leading columns nor a
  // text id.
  const TableShape* syncState12 = make(
      "sync_state", {&c.syncStateId, &c.deviceId, &c.cursor, &c.lastPushAt, &c.lastPullAt, &c.needsFullResync}, {});
  const TableShape* syncState15 =
      make("sync_state",
           {&c.syncStateId, &c.deviceId, &c.shopId, &c.cursor, &c.lastPushAt, &c.lastPullAt, &c.needsFullResync}, {});
  const TableShape* syncApplying12 = make("sync_applying", {&c.applyingId}, {});
  const TableShape* shopSettings12 =
      book("shop_settings", {&c.businessName, &c.phone, &c.place, &c.bagSmall, &c.bagPerUnit, &c.bagThreshold,
                             &c.bagUnit, &c.lineRoundingFloor});
  const TableShape* cashAdds13 = book("cash_adds", {&c.date, &c.amount, &c.note});
  const TableShape* stockLosses14 = book("stock_losses", {&c.itemId, &c.date, &c.kg, &c.note});
};

// Covers all rows, since items have no deleted_at before version 4. SQLite treats NULLs as
// distinct, so many items may have no code.
const char* const kItemsCode3 = "CREATE UNIQUE INDEX items_code ON items (code)";
// The WHERE clause frees the code of a deleted item for use by a live one.
const char* const kItemsCode = "CREATE UNIQUE INDEX items_code ON items (code) WHERE deleted_at IS NULL";
const char* const kCashDaysDate = "CREATE UNIQUE INDEX cash_days_date ON cash_days (date) WHERE deleted_at IS NULL";
// At most one live row for an account and date; deleted rows do not count.
const char* const kAccountBalancesDay =
    "CREATE UNIQUE INDEX account_balances_day ON account_balances (account_id, date) WHERE "
    "deleted_at IS NULL";

// `sql` stays empty for a table; SchemaChanger::create takes the text from the shape instead.
SchemaEntity tableEntity(const TableShape* t) { return SchemaEntity{SchemaEntity::Kind::table, t->name, t, {}}; }
SchemaEntity indexEntity(const char* sql) {
  std::string s(sql);
  // "CREATE UNIQUE INDEX <name> ON ..."
  const size_t start = std::string("CREATE UNIQUE INDEX ").size();
  // The prefix is 20 characters long. For items_code the next space is at 30, so the name is the
  // 10 characters from 20 on. Any index text passed in must begin with exactly this prefix, or the
  // name comes out wrong.
  return SchemaEntity{SchemaEntity::Kind::index, s.substr(start, s.find(' ', start) - start), nullptr, s};
}
// The table goes first because SQLite cannot create a trigger on a table that does not exist. The
// names repeat the pattern in outboxTriggerSql and must change together with it, or entity() would
// look up a name the database does not have.
void addWithTriggers(std::vector<SchemaEntity>& out, const TableShape* t) {
  out.push_back(tableEntity(t));
  out.push_back({SchemaEntity::Kind::trigger, t->name + "_outbox_insert", nullptr, outboxTriggerSql(t->name, true)});
  out.push_back({SchemaEntity::Kind::trigger, t->name + "_outbox_update", nullptr, outboxTriggerSql(t->name, false)});
}
// For a table that is already in the list; its entity must come earlier.
void addTriggersOnly(std::vector<SchemaEntity>& out, const std::string& table) {
  out.push_back({SchemaEntity::Kind::trigger, table + "_outbox_insert", nullptr, outboxTriggerSql(table, true)});
  out.push_back({SchemaEntity::Kind::trigger, table + "_outbox_update", nullptr, outboxTriggerSql(table, false)});
}

// Expects `v` from 2 to 15, which schemaSnapshot checks. Up to version 11 there are only tables
// and indexes; from 12 on the sync tables and outbox triggers join them. In the chains below the
// first match wins: version 9 is not below 7 but below 10, so it gets bills7, along with trades5
// and payments7.
std::vector<SchemaEntity> entitiesOf(const Shapes& s, int v) {
  std::vector<SchemaEntity> out;
  if (v <= 11) {
    const TableShape* items = v == 2 ? s.items2 : v == 3 ? s.items3 : s.items4;
    const TableShape* parties = v < 4 ? s.parties2 : s.parties4;
    const TableShape* bills = v < 4    ? s.bills2
                              : v < 6  ? s.bills4
                              : v < 7  ? s.bills6
                              : v < 10 ? s.bills7
                              : v < 11 ? s.bills10
                                       : s.bills11;
    const TableShape* trades = v < 4 ? s.trades2 : v < 5 ? s.trades4 : s.trades5;
    const TableShape* payments = v < 4 ? s.payments2 : v < 7 ? s.payments4 : s.payments7;
    const TableShape* rates = v < 4 ? s.rates2 : s.rates4;
    out.push_back(tableEntity(items));
    out.push_back(tableEntity(parties));
    out.push_back(tableEntity(bills));
    out.push_back(tableEntity(trades));
    if (v >= 7) out.push_back(tableEntity(s.accounts7));
    out.push_back(tableEntity(payments));
    out.push_back(tableEntity(rates));
    if (v >= 7) out.push_back(tableEntity(s.transfers7));
    if (v >= 8) {
      out.push_back(tableEntity(s.expenses8));
      out.push_back(tableEntity(s.cashDays8));
    }
    if (v >= 9) out.push_back(tableEntity(s.accountBalances9));
    // Exactly version 3: version 2 has no code column, and from version 4 the partial index takes
    // its place.
    if (v == 3) out.push_back(indexEntity(kItemsCode3));
    if (v >= 4) out.push_back(indexEntity(kItemsCode));
    if (v >= 8) out.push_back(indexEntity(kCashDaysDate));
    if (v >= 9) out.push_back(indexEntity(kAccountBalancesDay));
    return out;
  }
  // The sync tables lead because the triggers that follow read sync_applying and write sync_outbox
  // when they fire.
  out.push_back(tableEntity(s.syncOutbox12));
  out.push_back(tableEntity(v >= 15 ? s.syncState15 : s.syncState12));
  out.push_back(tableEntity(s.syncApplying12));
  addWithTriggers(out, s.items4);
  addWithTriggers(out, s.parties4);
  addWithTriggers(out, s.bills12);
  addWithTriggers(out, s.trades12);
  // Listed ahead of payments, which refer to it; its triggers follow only after rates, so a table
  // and its triggers are not always neighbours in the list.
  out.push_back(tableEntity(s.accounts7));
  addWithTriggers(out, s.payments12);
  addWithTriggers(out, s.rates4);
  addTriggersOnly(out, "accounts");
  addWithTriggers(out, s.transfers7);
  addWithTriggers(out, s.expenses8);
  addWithTriggers(out, s.cashDays8);
  addWithTriggers(out, s.accountBalances9);
  addWithTriggers(out, s.shopSettings12);
  if (v >= 13) addWithTriggers(out, s.cashAdds13);
  if (v >= 14) addWithTriggers(out, s.stockLosses14);
  // Indexes come last, when all the tables they cover are in the list.
  out.push_back(indexEntity(kItemsCode));
  out.push_back(indexEntity(kCashDaysDate));
  out.push_back(indexEntity(kAccountBalancesDay));
  return out;
}

}  // namespace

// The range check comes before the array access; slots 0 and 1 exist only so that a version can be
// its own index, and are never returned.
const SchemaSnapshot& schemaSnapshot(int version) {
  if (version < 2 || version > 15) {
    throw std::out_of_range("no schema snapshot of version " + std::to_string(version));
  }
  static std::once_flag once;
  static std::unique_ptr<Shapes> shapes;
  static std::array<SchemaSnapshot, 16> snapshots;
  // Threads that arrive during the first build wait for it to finish. If it throws, the flag stays
  // unset and the next call builds again.
  std::call_once(once, [] {
    shapes = std::make_unique<Shapes>();
    for (int v = 2; v <= 15; ++v) {
      snapshots[v].version_ = v;
      snapshots[v].entities_ = entitiesOf(*shapes, v);
    }
  });
  return snapshots[version];
}

}  // namespace kestrava
