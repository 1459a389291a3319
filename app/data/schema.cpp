#include "data/schema.h"

namespace kestrava {
namespace {

struct ColumnDecl {
  const char* name;
  const char* type;  // TEXT, INTEGER or REAL
  bool nullable;
  const char* sqlDefault = nullptr;
  const char* constraint = nullptr;
};

struct BookTableDecl {
  const char* name;
  std::vector<ColumnDecl> columns;  // after the four common columns
};

const std::vector<ColumnDecl>& commonColumns() {
  static const std::vector<ColumnDecl> columns = {
      {"id", "TEXT", false},
      {"created_at", "INTEGER", false},
      {"updated_at", "INTEGER", false},
      {"deleted_at", "INTEGER", true},
  };
  return columns;
}

const std::vector<BookTableDecl>& bookTableDecls() {
  static const std::vector<BookTableDecl> tables = {
      {"items",
       {{"name_en", "TEXT", false},
        {"name_ml", "TEXT", false},
        {"code", "TEXT", true},
        {"opening_stock", "REAL", false, "0.0"},
        {"opening_rate", "INTEGER", false, "0"}}},
      {"parties",
       {{"name", "TEXT", false},
        {"phone", "TEXT", false, "''"},
        {"place", "TEXT", false, "''"},
        {"opening_balance", "INTEGER", false, "0"}}},
      {"bills",
       {{"kind", "TEXT", false},
        {"date", "INTEGER", false},
        {"party_id", "TEXT", true, nullptr, "REFERENCES parties (id)"},
        {"note", "TEXT", false, "''"},
        {"round_off", "INTEGER", false, "0"},
        {"line_rounding", "TEXT", false, "'none'"},
        {"visit_id", "TEXT", true},
        {"rev", "TEXT", true}}},
      {"trades",
       {{"bill_id", "TEXT", false, nullptr, "REFERENCES bills (id)"},
        {"item_id", "TEXT", false, nullptr, "REFERENCES items (id)"},
        {"quantity", "REAL", false},
        {"bags", "INTEGER", true},
        {"deduction_pct", "REAL", false, "0.0"},
        {"bag_kg", "REAL", false, "0.0"},
        {"rate", "INTEGER", false},
        {"bill_rev", "TEXT", true}}},
      {"accounts",
       {{"name", "TEXT", false},
        {"kind", "TEXT", false},
        {"sort_order", "INTEGER", false, "0"},
        {"archived", "INTEGER", false, "0", "CHECK (\"archived\" IN (0, 1))"}}},
      {"payments",
       {{"party_id", "TEXT", true, nullptr, "REFERENCES parties (id)"},
        {"bill_id", "TEXT", true, nullptr, "REFERENCES bills (id)"},
        {"account_id", "TEXT", false, nullptr, "REFERENCES accounts (id)"},
        {"date", "INTEGER", false},
        {"amount", "INTEGER", false},
        {"direction", "TEXT", false},
        {"note", "TEXT", false, "''"},
        {"bill_rev", "TEXT", true}}},
      {"rates",
       {{"item_id", "TEXT", false, nullptr, "REFERENCES items (id)"},
        {"date", "INTEGER", false},
        {"rate", "INTEGER", false},
        {"market", "TEXT", false, "''"}}},
      {"transfers",
       {{"from_account_id", "TEXT", false, nullptr, "REFERENCES accounts (id)"},
        {"to_account_id", "TEXT", false, nullptr, "REFERENCES accounts (id)"},
        {"date", "INTEGER", false},
        {"amount", "INTEGER", false},
        {"person", "TEXT", false, "''"},
        {"note", "TEXT", false, "''"}}},
      {"expenses",
       {{"date", "INTEGER", false},
        {"account_id", "TEXT", false, nullptr, "REFERENCES accounts (id)"},
        {"amount", "INTEGER", false},
        {"note", "TEXT", false, "''"}}},
      {"cash_days",
       {{"date", "INTEGER", false},
        {"opening", "INTEGER", false, "0"},
        {"counted", "INTEGER", true}}},
      {"account_balances",
       {{"account_id", "TEXT", false, nullptr, "REFERENCES accounts (id)"},
        {"date", "INTEGER", false},
        {"amount", "INTEGER", false}}},
      {"shop_settings",
       {{"business_name", "TEXT", false, "''"},
        {"phone", "TEXT", false, "''"},
        {"place", "TEXT", false, "''"},
        {"bag_small", "REAL", false, "0.1"},
        {"bag_per_unit", "REAL", false, "0.2"},
        {"bag_threshold", "REAL", false, "40.0"},
        {"bag_unit", "REAL", false, "50.0"},
        {"line_rounding", "TEXT", false, "'floor'"}}},
      {"cash_adds",
       {{"date", "INTEGER", false},
        {"amount", "INTEGER", false},
        {"note", "TEXT", false, "''"}}},
      {"stock_losses",
       {{"item_id", "TEXT", false, nullptr, "REFERENCES items (id)"},
        {"date", "INTEGER", false},
        {"kg", "REAL", false},
        {"note", "TEXT", false, "''"}}},
  };
  return tables;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

std::string columnClause(const ColumnDecl& c) {
  std::string s = quoted(c.name) + " " + c.type + (c.nullable ? " NULL" : " NOT NULL");
  if (c.sqlDefault) s += std::string(" DEFAULT ") + c.sqlDefault;
  if (c.constraint) s += std::string(" ") + c.constraint;
  return s;
}

std::string bookTableSql(const BookTableDecl& t) {
  std::string s = "CREATE TABLE IF NOT EXISTS " + quoted(t.name) + " (";
  bool first = true;
  auto add = [&](const ColumnDecl& c) {
    if (!first) s += ", ";
    first = false;
    s += columnClause(c);
  };
  for (const auto& c : commonColumns()) add(c);
  for (const auto& c : t.columns) add(c);
  s += ", PRIMARY KEY (" + quoted("id") + "));";
  return s;
}

std::string triggerSql(const std::string& table, bool insert) {
  const std::string event = insert ? "INSERT" : "UPDATE";
  const std::string suffix = insert ? "_outbox_insert" : "_outbox_update";
  return "CREATE TRIGGER " + table + suffix + " AFTER " + event + " ON " + table +
         " WHEN NOT EXISTS (SELECT 1 FROM sync_applying) BEGIN INSERT INTO sync_outbox "
         "(table_name, row_id, changed_at) VALUES ('" +
         table +
         "', NEW.id, NEW.updated_at) ON CONFLICT (table_name, row_id) DO UPDATE SET changed_at = "
         "excluded.changed_at;END";
}

std::vector<BookSchemaEntity> makeSchema() {
  using K = BookSchemaEntity::Kind;
  std::vector<BookSchemaEntity> out;
  out.push_back({K::table, "sync_outbox",
                 "CREATE TABLE IF NOT EXISTS \"sync_outbox\" (\"table_name\" TEXT NOT NULL, "
                 "\"row_id\" TEXT NOT NULL, \"changed_at\" INTEGER NOT NULL, "
                 "PRIMARY KEY(table_name, row_id));"});
  out.push_back({K::table, "sync_state",
                 "CREATE TABLE IF NOT EXISTS \"sync_state\" (\"id\" INTEGER NOT NULL PRIMARY KEY "
                 "CHECK (id = 1), \"device_id\" TEXT, \"shop_id\" TEXT, \"cursor\" INTEGER NOT "
                 "NULL DEFAULT 0, \"last_push_at\" INTEGER, \"last_pull_at\" INTEGER, "
                 "\"needs_full_resync\" INTEGER NOT NULL DEFAULT FALSE);"});
  out.push_back({K::table, "sync_applying",
                 "CREATE TABLE IF NOT EXISTS \"sync_applying\" (\"id\" INTEGER NOT NULL PRIMARY "
                 "KEY);"});
  auto addTriggers = [&](const std::string& table) {
    out.push_back({K::trigger, table + "_outbox_insert", triggerSql(table, true)});
    out.push_back({K::trigger, table + "_outbox_update", triggerSql(table, false)});
  };
  for (const auto& t : bookTableDecls()) {
    const std::string name = t.name;
    out.push_back({K::table, name, bookTableSql(t)});
    // The accounts triggers come after those of rates.
    if (name == "accounts") continue;
    addTriggers(name);
    if (name == "rates") addTriggers("accounts");
  }
  out.push_back({K::index, "items_code",
                 "CREATE UNIQUE INDEX items_code ON items (code) WHERE deleted_at IS NULL"});
  out.push_back({K::index, "cash_days_date",
                 "CREATE UNIQUE INDEX cash_days_date ON cash_days (date) WHERE deleted_at IS NULL"});
  out.push_back({K::index, "account_balances_day",
                 "CREATE UNIQUE INDEX account_balances_day ON account_balances (account_id, date) "
                 "WHERE deleted_at IS NULL"});
  return out;
}

}  // namespace

const std::vector<BookSchemaEntity>& bookSchema() {
  static const std::vector<BookSchemaEntity> schema = makeSchema();
  return schema;
}

const std::vector<std::string>& bookTableNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& t : bookTableDecls()) v.emplace_back(t.name);
    return v;
  }();
  return names;
}

const std::vector<std::string>& allTableNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& e : bookSchema())
      if (e.kind == BookSchemaEntity::Kind::table) v.push_back(e.name);
    return v;
  }();
  return names;
}

bool isBookTable(const std::string& table) {
  for (const auto& t : bookTableNames())
    if (t == table) return true;
  return false;
}

std::string normalisedSchemaSql(const std::string& sql) {
  std::string s = sql;
  static const std::string ifNotExists = " IF NOT EXISTS";
  for (const char* head : {"CREATE TABLE", "CREATE UNIQUE INDEX", "CREATE INDEX", "CREATE TRIGGER"}) {
    const std::string h = head;
    if (s.compare(0, h.size(), h) == 0 && s.compare(h.size(), ifNotExists.size(), ifNotExists) == 0) {
      s.erase(h.size(), ifNotExists.size());
      break;
    }
  }
  while (!s.empty() && (s.back() == ';' || s.back() == ' ' || s.back() == '\n')) s.pop_back();
  return s;
}

std::set<TableUpdate> applyAnnouncementRules(const std::vector<TableUpdate>& updates) {
  // The 28 rules: insert and update of each book table announce an insert into sync_outbox.
  struct Rule {
    std::string table;
    UpdateKind kind;
  };
  static const std::vector<Rule> rules = [] {
    std::vector<Rule> r;
    for (const auto& e : bookSchema()) {
      if (e.kind != BookSchemaEntity::Kind::trigger) continue;
      const bool insert = e.name.ends_with("_outbox_insert");
      const std::string table = e.name.substr(0, e.name.size() - std::string("_outbox_insert").size());
      r.push_back({table, insert ? UpdateKind::insert : UpdateKind::update});
    }
    return r;
  }();
  const TableUpdate outboxInsert{"sync_outbox", UpdateKind::insert};

  std::set<TableUpdate> result;
  std::vector<TableUpdate> work = updates;
  while (!work.empty()) {
    TableUpdate u = std::move(work.back());
    work.pop_back();
    result.insert(u);
    for (const auto& rule : rules) {
      if (rule.table != u.table) continue;
      if (u.kind && *u.kind != rule.kind) continue;
      if (!result.contains(outboxInsert)) work.push_back(outboxInsert);
    }
  }
  return result;
}

std::set<std::string> tablesOf(const std::set<TableUpdate>& updates) {
  std::set<std::string> out;
  for (const auto& u : updates) out.insert(u.table);
  return out;
}

}  // namespace kestrava
