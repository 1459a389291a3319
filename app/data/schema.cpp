/*
 * Turns the table descriptors into the CREATE statements of a book and derives the table names and
 * announcement rules from the same source. Each list is built on first use in a function-local
 * static and then shared by reference, so its order stays fixed for the run. A book table added to
 * the descriptors gets its triggers, its place in the name lists and its rules without further
 * work here, while the indexes are written out by hand.
 */
#include "data/schema.h"

#include "data/table_descriptors.h"

namespace kestrava {
namespace {

std::string quoted(std::string_view name) {
  std::string s;
  s.reserve(name.size() + 2);
  s += '"';
  s += name;
  s += '"';
  return s;
}

// A book table writes NULL or NOT NULL on every column; a sync table marks only NOT NULL.
std::string columnClause(const ColumnDecl& c, bool bookTable) {
  std::string s = quoted(c.name);
  s += ' ';
  s += c.sqlType;
  if (!c.nullable)
    s += " NOT NULL";
  else if (bookTable)
    s += " NULL";
  // The default goes in as raw SQL, so a text default must bring its own quotes.
  if (!c.sqlDefault.empty()) {
    s += " DEFAULT ";
    s += c.sqlDefault;
  }
  if (!c.constraint.empty()) {
    s += ' ';
    s += c.constraint;
  }
  return s;
}

std::string createTableSql(const TableDecl& t) {
  std::string s = "CREATE TABLE IF NOT EXISTS ";
  s += quoted(t.name);
  s += " (";
  for (size_t i = 0; i < t.columns.size(); ++i) {
    if (i) s += ", ";
    s += columnClause(t.columns[i], t.bookTable);
  }
  if (!t.tableConstraint.empty()) {
    s += ", ";
    s += t.tableConstraint;
  }
  s += ");";
  return s;
}

// The trigger does nothing while sync_applying holds a row. Otherwise it keeps one outbox row per
// table and row id: an item inserted and then updated twice leaves a single entry with the last
// updated_at. This needs id and updated_at columns on the table, and a unique key over
// (table_name, row_id) in sync_outbox for the ON CONFLICT clause.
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
  for (const TableDecl* t : allTableDecls())
    if (!t->bookTable) out.push_back({K::table, std::string(t->name), createTableSql(*t)});
  // applyAnnouncementRules reads the table and the kind of write back out of these names, so the
  // suffixes must match the ones it expects.
  auto addTriggers = [&](const std::string& table) {
    out.push_back({K::trigger, table + "_outbox_insert", triggerSql(table, true)});
    out.push_back({K::trigger, table + "_outbox_update", triggerSql(table, false)});
  };
  for (const TableDecl* t : allTableDecls()) {
    if (!t->bookTable) continue;
    const std::string name(t->name);
    out.push_back({K::table, name, createTableSql(*t)});
    // The accounts triggers come after those of rates.
    if (name == "accounts") continue;
    addTriggers(name);
    // The accounts table must be declared before rates, since SQLite refuses a trigger on a table
    // that does not exist yet.
    if (name == "rates") addTriggers("accounts");
  }
  // Rows with deleted_at set are outside the index, so the code of a deleted item can be used
  // again. SQLite also treats NULLs as distinct here, so several live items may have no code.
  out.push_back({K::index, "items_code", "CREATE UNIQUE INDEX items_code ON items (code) WHERE deleted_at IS NULL"});
  out.push_back(
      {K::index, "cash_days_date", "CREATE UNIQUE INDEX cash_days_date ON cash_days (date) WHERE deleted_at IS NULL"});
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
    for (const TableDecl* t : allTableDecls())
      if (t->bookTable) v.emplace_back(t->name);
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

// The comparison is case-sensitive, although SQLite's own table names are not: "Items" is not
// found where "items" is.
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
    // The first comparison also guards the second: it proves the text is at least as long as the
    // head, and compare() throws when its start lies past the end.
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
      // Both suffixes are 14 characters long, so one length serves for either:
      // "items_outbox_update" has 19 characters and leaves "items".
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
      // An update without a kind passes this test for both rules of its table; a remove passes for
      // neither.
      if (u.kind && *u.kind != rule.kind) continue;
      // The loop ends because sync_outbox is not a book table and so has no rule of its own. For
      // {items, no kind} both rules push the outbox insert before it is in the result, and the set
      // merges the two: the answer holds two entries.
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
