#include "data/migration_steps.h"

#include <QtGlobal>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "data/record_ids.h"
#include "data/seeds.h"
#include "domain/date_time.h"

namespace kestrava {

namespace {

const char* const kCashAccountId = seed_ids::cashAccount;
const char* const kShopSettingsId = seed_ids::shopSettings;

std::string fixedItemId(const std::string& code) { return seedItemId(code).value_or(""); }

const std::string* textOf(const ResultRow& row, const char* key) {
  auto it = row.find(key);
  return it == row.end() ? nullptr : std::get_if<std::string>(&it->second);
}

SqlValue valueOf(const ResultRow& row, const char* key) {
  auto it = row.find(key);
  return it == row.end() ? SqlValue{} : it->second;
}

std::string paise(const std::string& column) { return "CAST(ROUND(" + column + " * 100) AS INTEGER)"; }

std::string idOf(const std::string& table, const std::string& column) {
  return "(SELECT new_id FROM id_map WHERE tbl = '" + table + "' AND old_id = " + column + ")";
}

// 1 -> 2: every trade becomes a bill header and one line.
void from1(SchemaChanger& m, const SchemaSnapshot& s) {
  m.createTable(s.table("bills"));
  m.execute(
      "INSERT INTO bills (id, kind, date, party_id, paid_now, note) SELECT id, kind, date, "
      "party_id, paid_now, note FROM trades");
  m.rebuildTable(s.table("trades"), {{"bill_id", {"id", {}}}}, {"bags", "deduction_pct"});
  m.rebuildTable(s.table("items"));
}

// 2 -> 3: item codes for the six known items.
void from2(SchemaChanger& m, const SchemaSnapshot& s) {
  const TableShape& items = s.table("items");
  m.addColumn(items, items.column("code"));
  m.create(s.entity("items_code"));
  const std::pair<const char*, const char*> named[] = {
      {"Coconut", "CC"},       {"Coconut shell", "CS"}, {"Raw arecanut", "GA"},
      {"Ripe arecanut", "RA"}, {"Dry arecanut", "DA"},  {"Black pepper", "BP"},
  };
  for (const auto& [name, code] : named) {
    m.execute(
        "UPDATE items SET code = ? WHERE id = (SELECT MIN(id) FROM items WHERE lower(name_en) = "
        "lower(?))",
        {std::string(code), std::string(name)});
  }
}

// Lines and rates whose item was removed would find no new id and refuse the whole step for
// ever. Each missing item gets a stand-in item under its old id, so no line or rate is lost; the
// rebuild then stamps it like every other row.
void standInsForMissingItems(SchemaChanger& m) {
  const std::vector<ResultRow> missing = m.query(
      "SELECT DISTINCT item_id FROM (SELECT item_id FROM trades UNION ALL SELECT item_id FROM "
      "rates) WHERE item_id NOT IN (SELECT id FROM items) ORDER BY item_id");
  for (const ResultRow& row : missing) {
    const SqlValue old = valueOf(row, "item_id");
    const auto* n = std::get_if<int64_t>(&old);
    if (!n) continue;  // not an item id at all: the step fails on it as before
    const std::string number = std::to_string(*n);
    m.execute(
        "INSERT INTO items (id, name_en, name_ml, opening_stock, opening_rate) VALUES (?, ?, ?, "
        "0, 0)",
        {*n, "Missing item " + number, "കാണാതായ ഇനം " + number});
    qWarning(
        "Upgrade from 3 to 4: lines or rates name item %s, which no longer exists; made the "
        "stand-in item \"Missing item %s\"",
        number.c_str(), number.c_str());
  }
}

// 3 -> 4: text ids, change stamps, soft deletion, money in paise.
void from3(SchemaChanger& m, const SchemaSnapshot& s) {
  const int64_t t = nowMs();
  standInsForMissingItems(m);
  m.execute(
      "CREATE TEMP TABLE id_map (tbl TEXT NOT NULL, old_id INTEGER NOT NULL, new_id TEXT NOT "
      "NULL, PRIMARY KEY (tbl, old_id))");
  const char* const tables[] = {"items", "parties", "bills", "trades", "payments", "rates"};
  for (const char* table : tables) {
    const std::string tbl(table);
    const std::string select =
        tbl == "items" ? "SELECT id, code FROM items ORDER BY id" : "SELECT id FROM " + tbl + " ORDER BY id";
    for (const ResultRow& row : m.query(select)) {
      std::string id;
      if (tbl == "items") {
        if (const std::string* code = textOf(row, "code")) id = fixedItemId(*code);
      }
      if (id.empty()) id = newId();
      m.execute("INSERT INTO id_map VALUES (?, ?, ?)", {tbl, valueOf(row, "id"), id});
    }
  }
  const std::string stamp = std::to_string(t);
  auto migrate = [&](const std::string& table, std::map<std::string, SourceExpr> transforms) {
    transforms["id"] = {idOf(table, table + ".id"), {}};
    transforms["created_at"] = {stamp, {}};
    transforms["updated_at"] = {stamp, {}};
    m.rebuildTable(s.table(table), transforms, {"deleted_at"});
  };
  migrate("items", {{"opening_rate", {paise("opening_rate"), {}}}});
  migrate("parties", {{"opening_balance", {paise("opening_balance"), {}}}});
  migrate("bills", {{"party_id", {idOf("parties", "party_id"), {}}}, {"paid_now", {paise("paid_now"), {}}}});
  migrate("trades", {{"bill_id", {idOf("bills", "bill_id"), {}}},
                     {"item_id", {idOf("items", "item_id"), {}}},
                     {"rate", {paise("rate"), {}}}});
  migrate("payments", {{"party_id", {idOf("parties", "party_id"), {}}}, {"amount", {paise("amount"), {}}}});
  migrate("rates", {{"item_id", {idOf("items", "item_id"), {}}}, {"rate", {paise("rate"), {}}}});
  m.execute("DROP INDEX IF EXISTS items_code");
  m.create(s.entity("items_code"));
  m.execute("DROP TABLE id_map");
}

// 4 -> 5: bag tare on bill lines.
void from4(SchemaChanger& m, const SchemaSnapshot& s) {
  const TableShape& trades = s.table("trades");
  m.addColumn(trades, trades.column("bag_kg"));
}

// 5 -> 6: round-off on bills.
void from5(SchemaChanger& m, const SchemaSnapshot& s) {
  const TableShape& bills = s.table("bills");
  m.addColumn(bills, bills.column("round_off"));
}

// 6 -> 7: accounts, transfers, and a Cash payment for every paid-now amount.
void from6(SchemaChanger& m, const SchemaSnapshot& s) {
  const int64_t t = nowMs();
  m.createTable(s.table("accounts"));
  m.createTable(s.table("transfers"));
  m.execute(
      "INSERT INTO accounts (id, name, kind, sort_order, archived, created_at, updated_at) VALUES "
      "(?, 'Cash', 'cash', 0, 0, ?, ?)",
      {std::string(kCashAccountId), t, t});
  m.rebuildTable(s.table("payments"), {{"account_id", {std::string("'").append(kCashAccountId).append("'"), {}}}},
                 {"bill_id"});
  // A negative paid-now amount is money that went the other way: it becomes a payment of its
  // magnitude in the opposite direction, rather than vanishing with the column.
  for (const ResultRow& bill :
       m.query("SELECT id, kind, date, party_id, paid_now, deleted_at FROM bills WHERE paid_now <> 0 "
               "ORDER BY id")) {
    const std::string* kind = textOf(bill, "kind");
    const bool sale = kind && *kind == "sale";
    SqlValue amount = valueOf(bill, "paid_now");
    bool negative = false;
    if (auto* n = std::get_if<int64_t>(&amount); n && *n < 0) {
      negative = true;
      if (*n == INT64_MIN) throw SqliteStepError("a paid-now amount is out of range", SQLITE_RANGE);
      *n = -*n;
    } else if (auto* d = std::get_if<double>(&amount); d && *d < 0) {
      negative = true;
      *d = -*d;
    }
    const std::string direction = sale != negative ? "received" : "paid";
    m.execute(
        "INSERT INTO payments (id, party_id, bill_id, account_id, date, amount, direction, note, "
        "created_at, updated_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?)",
        {newId(), valueOf(bill, "party_id"), valueOf(bill, "id"), std::string(kCashAccountId), valueOf(bill, "date"),
         amount, direction, t, t, valueOf(bill, "deleted_at")});
  }
  m.rebuildTable(s.table("bills"));
}

// 7 -> 8: expenses and cash days.
void from7(SchemaChanger& m, const SchemaSnapshot& s) {
  m.createTable(s.table("expenses"));
  m.createTable(s.table("cash_days"));
  m.create(s.entity("cash_days_date"));
}

// 8 -> 9: account balances.
void from8(SchemaChanger& m, const SchemaSnapshot& s) {
  m.createTable(s.table("account_balances"));
  m.create(s.entity("account_balances_day"));
}

// 9 -> 10: line rounding on bills.
void from9(SchemaChanger& m, const SchemaSnapshot& s) {
  const TableShape& bills = s.table("bills");
  m.addColumn(bills, bills.column("line_rounding"));
}

// 10 -> 11: visit id on bills.
void from10(SchemaChanger& m, const SchemaSnapshot& s) {
  const TableShape& bills = s.table("bills");
  m.addColumn(bills, bills.column("visit_id"));
}

// Leaves one row per derived id: the most recently updated live row, else the most recently
// updated deleted one; the others of that day are removed.
template <typename Derive>
void oneRowPerDay(SchemaChanger& m, const std::string& table, Derive derive) {
  const std::vector<ResultRow> rows =
      m.query("SELECT * FROM " + table + " ORDER BY deleted_at IS NOT NULL, updated_at DESC, id");
  std::set<std::string> seen;
  std::vector<std::pair<SqlValue, std::string>> kept;  // current id, derived id
  std::vector<SqlValue> removed;
  for (const ResultRow& row : rows) {
    const std::string derived = derive(row);
    if (seen.insert(derived).second) {
      kept.emplace_back(valueOf(row, "id"), derived);
    } else {
      removed.push_back(valueOf(row, "id"));
    }
  }
  // A removed row may already hold the derived id of its day, and a kept row may hold the derived
  // id of another day: removing first and moving the kept rows through ids no row can have keeps
  // every re-keying clear of the ids still in use.
  for (const SqlValue& id : removed) m.execute("DELETE FROM " + table + " WHERE id = ?", {id});
  std::vector<std::pair<std::string, std::string>> moving;  // interim id, derived id
  for (const auto& [id, derived] : kept) {
    if (const auto* text = std::get_if<std::string>(&id); text && *text == derived) {
      m.execute("UPDATE " + table + " SET id = ? WHERE id = ?", {derived, id});
      continue;
    }
    const std::string interim = "rekey:" + derived;  // never a record id: those are UUID texts
    m.execute("UPDATE " + table + " SET id = ? WHERE id = ?", {interim, id});
    moving.emplace_back(interim, derived);
  }
  for (const auto& [interim, derived] : moving) {
    m.execute("UPDATE " + table + " SET id = ? WHERE id = ?", {derived, interim});
  }
}

DateTime dayOf(const ResultRow& row) {
  const SqlValue v = valueOf(row, "date");
  int64_t seconds = 0;
  if (const auto* n = std::get_if<int64_t>(&v)) {
    seconds = *n;
  } else {
    throw SqliteStepError("a row of the book has a date that is not a whole number", SQLITE_MISMATCH);
  }
  return DateTime::localFromSeconds(seconds);
}

// 11 -> 12: sync tables, shop settings, bill revisions, derived day ids, outbox triggers.
void from11(SchemaChanger& m, const SchemaSnapshot& s) {
  m.createTable(s.table("sync_outbox"));
  m.createTable(s.table("sync_state"));
  m.createTable(s.table("sync_applying"));
  m.createTable(s.table("shop_settings"));
  m.execute("INSERT INTO sync_state (id) VALUES (1)");
  m.execute("INSERT INTO shop_settings (id, created_at, updated_at) VALUES (?, 0, 0)", {std::string(kShopSettingsId)});
  const TableShape& bills = s.table("bills");
  const TableShape& trades = s.table("trades");
  const TableShape& payments = s.table("payments");
  m.addColumn(bills, bills.column("rev"));
  m.addColumn(trades, trades.column("bill_rev"));
  m.addColumn(payments, payments.column("bill_rev"));
  for (const ResultRow& bill : m.query("SELECT id FROM bills ORDER BY id")) {
    const std::string rev = newId();
    const SqlValue id = valueOf(bill, "id");
    m.execute("UPDATE bills SET rev = ? WHERE id = ?", {rev, id});
    m.execute("UPDATE trades SET bill_rev = ? WHERE bill_id = ?", {rev, id});
    m.execute("UPDATE payments SET bill_rev = ? WHERE bill_id = ?", {rev, id});
  }
  // Equal stamps alone do not prove a seed row untouched: edits made before stamps existed left
  // them equal. Only rows whose content is still the seed's become untouched seed rows.
  for (const SeedItem& seed : defaultSeedItems()) {
    const std::optional<std::string> id = seedItemId(seed.code);
    if (!id) continue;
    m.execute(
        "UPDATE items SET created_at = 0, updated_at = 0 WHERE updated_at = created_at AND id = ? "
        "AND name_en = ? AND name_ml = ? AND code = ? AND opening_stock = 0 AND opening_rate = 0 "
        "AND deleted_at IS NULL",
        {*id, seed.nameEn, seed.nameMl, seed.code});
  }
  m.execute(
      "UPDATE accounts SET created_at = 0, updated_at = 0 WHERE updated_at = created_at AND id = ? "
      "AND name = 'Cash' AND kind = 'cash' AND sort_order = 0 AND archived = 0 AND deleted_at IS "
      "NULL",
      {std::string(kCashAccountId)});
  oneRowPerDay(m, "cash_days", [](const ResultRow& row) { return cashDayId(dayOf(row)); });
  oneRowPerDay(m, "account_balances", [](const ResultRow& row) {
    const std::string* account = textOf(row, "account_id");
    if (!account) {
      throw SqliteStepError("an account balance names no account", SQLITE_MISMATCH);
    }
    return balanceId(*account, dayOf(row));
  });
  for (const SchemaEntity* trigger : s.triggers()) m.create(*trigger);
}

// 12 -> 13: cash added.
void from12(SchemaChanger& m, const SchemaSnapshot& s) {
  m.createTable(s.table("cash_adds"));
  m.create(s.entity("cash_adds_outbox_insert"));
  m.create(s.entity("cash_adds_outbox_update"));
}

// 13 -> 14: stock losses.
void from13(SchemaChanger& m, const SchemaSnapshot& s) {
  m.createTable(s.table("stock_losses"));
  m.create(s.entity("stock_losses_outbox_insert"));
  m.create(s.entity("stock_losses_outbox_update"));
}

// 14 -> 15: shop id in the sync state.
void from14(SchemaChanger& m, const SchemaSnapshot& s) {
  const TableShape& syncState = s.table("sync_state");
  m.addColumn(syncState, syncState.column("shop_id"));
}

}  // namespace

MigrationStep migrationStepFrom(int from) {
  static const MigrationStep steps[] = {from1, from2, from3,  from4,  from5,  from6,  from7,
                                        from8, from9, from10, from11, from12, from13, from14};
  if (from < 1 || from > 14) return nullptr;
  return steps[from - 1];
}

}  // namespace kestrava
