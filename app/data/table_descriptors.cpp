#include "data/table_descriptors.h"

#include "data/record_ids.h"

namespace kestrava {

namespace {

using K = ColumnKind;
using D = ClientDefault;

// The four columns every book table begins with.
std::vector<ColumnDecl> withHead(std::vector<ColumnDecl> rest) {
  std::vector<ColumnDecl> cols = {
      {"id", "id", "TEXT", K::text, false, false, D::newId},
      {"created_at", "createdAt", "INTEGER", K::stamp, false, false, D::nowMs},
      {"updated_at", "updatedAt", "INTEGER", K::stamp, false, false, D::nowMs},
      {"deleted_at", "deletedAt", "INTEGER", K::stamp, true, false},
  };
  cols.insert(cols.end(), rest.begin(), rest.end());
  return cols;
}

ColumnDecl text(std::string_view n, std::string_view f, bool required, std::string_view def = {},
                std::string_view constraint = {}) {
  return {n, f, "TEXT", K::text, false, required, D::none, def, constraint};
}
ColumnDecl textNull(std::string_view n, std::string_view f, std::string_view constraint = {}) {
  return {n, f, "TEXT", K::text, true, false, D::none, {}, constraint};
}
ColumnDecl integer(std::string_view n, std::string_view f, bool required, std::string_view def = {}) {
  return {n, f, "INTEGER", K::integer, false, required, D::none, def};
}
ColumnDecl integerNull(std::string_view n, std::string_view f) {
  return {n, f, "INTEGER", K::integer, true, false};
}
ColumnDecl real(std::string_view n, std::string_view f, bool required, std::string_view def = {}) {
  return {n, f, "REAL", K::real, false, required, D::none, def};
}
ColumnDecl date() { return {"date", "date", "INTEGER", K::date, false, true}; }
ColumnDecl enumeration(std::string_view n, std::string_view f, bool required,
                       std::string_view def = {}) {
  return {n, f, "TEXT", K::enumeration, false, required, D::none, def};
}

TableDecl book(std::string_view name, std::string_view rowType, std::vector<ColumnDecl> rest) {
  return TableDecl{name, rowType, withHead(std::move(rest)), {"id"}, true};
}

}  // namespace

const TableDecl& itemsDecl() {
  static const TableDecl s = book("items", "Item",
                                  {text("name_en", "nameEn", true), text("name_ml", "nameMl", true),
                                   textNull("code", "code"),
                                   real("opening_stock", "openingStock", false, "0.0"),
                                   integer("opening_rate", "openingRate", false, "0")});
  return s;
}

const TableDecl& partiesDecl() {
  static const TableDecl s =
      book("parties", "Party",
           {text("name", "name", true), text("phone", "phone", false, "''"),
            text("place", "place", false, "''"),
            integer("opening_balance", "openingBalance", false, "0")});
  return s;
}

const TableDecl& billsDecl() {
  static const TableDecl s = book(
      "bills", "Bill",
      {enumeration("kind", "kind", true), date(),
       textNull("party_id", "partyId", "REFERENCES parties (id)"), text("note", "note", false, "''"),
       integer("round_off", "roundOff", false, "0"),
       enumeration("line_rounding", "lineRounding", false, "'none'"), textNull("visit_id", "visitId"),
       textNull("rev", "rev")});
  return s;
}

const TableDecl& tradesDecl() {
  static const TableDecl s =
      book("trades", "Trade",
           {text("bill_id", "billId", true, {}, "REFERENCES bills (id)"),
            text("item_id", "itemId", true, {}, "REFERENCES items (id)"),
            real("quantity", "quantity", true), integerNull("bags", "bags"),
            real("deduction_pct", "deductionPct", false, "0.0"),
            real("bag_kg", "bagKg", false, "0.0"), integer("rate", "rate", true),
            textNull("bill_rev", "billRev")});
  return s;
}

const TableDecl& accountsDecl() {
  static const TableDecl s =
      book("accounts", "Account",
           {text("name", "name", true), enumeration("kind", "kind", true),
            integer("sort_order", "sortOrder", false, "0"),
            {"archived", "archived", "INTEGER", K::boolean, false, false, D::none, "0",
             "CHECK (\"archived\" IN (0, 1))"}});
  return s;
}

const TableDecl& paymentsDecl() {
  static const TableDecl s =
      book("payments", "Payment",
           {textNull("party_id", "partyId", "REFERENCES parties (id)"),
            textNull("bill_id", "billId", "REFERENCES bills (id)"),
            text("account_id", "accountId", true, {}, "REFERENCES accounts (id)"), date(),
            integer("amount", "amount", true), enumeration("direction", "direction", true),
            text("note", "note", false, "''"), textNull("bill_rev", "billRev")});
  return s;
}

const TableDecl& ratesDecl() {
  static const TableDecl s =
      book("rates", "MarketRate",
           {text("item_id", "itemId", true, {}, "REFERENCES items (id)"), date(),
            integer("rate", "rate", true), text("market", "market", false, "''")});
  return s;
}

const TableDecl& transfersDecl() {
  static const TableDecl s =
      book("transfers", "Transfer",
           {text("from_account_id", "fromAccountId", true, {}, "REFERENCES accounts (id)"),
            text("to_account_id", "toAccountId", true, {}, "REFERENCES accounts (id)"), date(),
            integer("amount", "amount", true), text("person", "person", false, "''"),
            text("note", "note", false, "''")});
  return s;
}

const TableDecl& expensesDecl() {
  static const TableDecl s =
      book("expenses", "Expense",
           {date(), text("account_id", "accountId", true, {}, "REFERENCES accounts (id)"),
            integer("amount", "amount", true), text("note", "note", false, "''")});
  return s;
}

const TableDecl& cashDaysDecl() {
  static const TableDecl s =
      book("cash_days", "CashDay",
           {date(), integer("opening", "opening", false, "0"), integerNull("counted", "counted")});
  return s;
}

const TableDecl& accountBalancesDecl() {
  static const TableDecl s =
      book("account_balances", "AccountBalance",
           {text("account_id", "accountId", true, {}, "REFERENCES accounts (id)"), date(),
            integer("amount", "amount", true)});
  return s;
}

const TableDecl& shopSettingsDecl() {
  static const TableDecl s =
      book("shop_settings", "ShopSetting",
           {text("business_name", "businessName", false, "''"), text("phone", "phone", false, "''"),
            text("place", "place", false, "''"), real("bag_small", "bagSmall", false, "0.1"),
            real("bag_per_unit", "bagPerUnit", false, "0.2"),
            real("bag_threshold", "bagThreshold", false, "40.0"),
            real("bag_unit", "bagUnit", false, "50.0"),
            enumeration("line_rounding", "lineRounding", false, "'floor'")});
  return s;
}

const TableDecl& cashAddsDecl() {
  static const TableDecl s = book("cash_adds", "CashAdd",
                                  {date(), integer("amount", "amount", true),
                                   text("note", "note", false, "''")});
  return s;
}

const TableDecl& stockLossesDecl() {
  static const TableDecl s =
      book("stock_losses", "StockLoss",
           {text("item_id", "itemId", true, {}, "REFERENCES items (id)"), date(),
            real("kg", "kg", true), text("note", "note", false, "''")});
  return s;
}

const TableDecl& syncOutboxDecl() {
  static const TableDecl s{"sync_outbox",
                           "OutboxEntry",
                           {text("table_name", "tableName$", true), text("row_id", "rowId", true),
                            integer("changed_at", "changedAt", true)},
                           {"table_name", "row_id"},
                           false};
  return s;
}

const TableDecl& syncStateDecl() {
  static const TableDecl s{
      "sync_state",
      "SyncStateRow",
      {{"id", "id", "INTEGER", K::integer, false, false, D::none, {}, "PRIMARY KEY CHECK (id = 1)"},
       textNull("device_id", "deviceId"), textNull("shop_id", "shopId"),
       integer("cursor", "cursor", false, "0"), integerNull("last_push_at", "lastPushAt"),
       integerNull("last_pull_at", "lastPullAt"),
       {"needs_full_resync", "needsFullResync", "INTEGER", K::boolean, false, false, D::none,
        "FALSE"}},
      {"id"},
      false};
  return s;
}

const TableDecl& syncApplyingDecl() {
  static const TableDecl s{"sync_applying",
                           "SyncApplyingData",
                           {{"id", "id", "INTEGER", K::integer, false, false, D::none, {},
                             "PRIMARY KEY"}},
                           {"id"},
                           false};
  return s;
}

const std::vector<const TableDecl*>& allTableDecls() {
  static const std::vector<const TableDecl*> all = {
      &itemsDecl(),         &partiesDecl(),   &billsDecl(),        &tradesDecl(),
      &accountsDecl(),      &paymentsDecl(),  &ratesDecl(),        &transfersDecl(),
      &expensesDecl(),      &cashDaysDecl(),  &accountBalancesDecl(), &shopSettingsDecl(),
      &cashAddsDecl(),      &stockLossesDecl(), &syncOutboxDecl(), &syncStateDecl(),
      &syncApplyingDecl()};
  return all;
}

// ---- descriptors ----

std::string Column::qualifiedName() const {
  return "\"" + tableName + "\".\"" + std::string(decl->name) + "\"";
}

TableDescriptor::TableDescriptor(const TableDecl& decl, const AppDatabase* db,
                                 std::optional<std::string> alias)
    : decl_(&decl), db_(db), alias_(std::move(alias)) {
  aliasedName_ = alias_ ? *alias_ : std::string(decl.name);
  columns_.reserve(decl.columns.size());
  for (const ColumnDecl& c : decl.columns) columns_.push_back(Column{&c, aliasedName_});
}

std::vector<std::string> TableDescriptor::columnNames() const {
  std::vector<std::string> out;
  out.reserve(columns_.size());
  for (const Column& c : columns_) out.emplace_back(c.name());
  return out;
}

const Column* TableDescriptor::column(std::string_view sqlName) const {
  for (const Column& c : columns_)
    if (c.name() == sqlName) return &c;
  return nullptr;
}

std::vector<Column> TableDescriptor::primaryKey() const {
  std::vector<Column> out;
  for (std::string_view k : decl_->primaryKey) out.push_back(*column(k));
  return out;
}

ValidationResult TableDescriptor::validateColumns(const ColumnMap& map, bool isInserting) const {
  ValidationResult result;
  for (const Column& c : columns_) {
    const ColumnDecl& s = *c.decl;
    if (!s.validated()) continue;
    if (const SqlValue* v = findColumn(map, s.name)) {
      if (!s.nullable && std::holds_alternative<std::monostate>(*v))
        result.add(std::string(s.fieldName), ValidationReason::null);
    } else if (isInserting && s.requiredOnInsert) {
      result.add(std::string(s.fieldName), ValidationReason::missing);
    }
  }
  return result;
}

ColumnMap TableDescriptor::insertColumns(const ColumnMap& given) const {
  ColumnMap out;
  for (const Column& c : columns_) {
    const ColumnDecl& s = *c.decl;
    if (const SqlValue* v = findColumn(given, s.name)) {
      out.emplace_back(std::string(s.name), *v);
    } else if (s.clientDefault == ClientDefault::newId) {
      out.emplace_back(std::string(s.name), newId());
    } else if (s.clientDefault == ClientDefault::nowMs) {
      out.emplace_back(std::string(s.name), nowMs());
    }
  }
  return out;
}

bool TableDescriptor::operator==(const TableDescriptor& o) const {
  return typeid(*this) == typeid(o) && aliasedName_ == o.aliasedName_ && db_ == o.db_;
}

size_t TableDescriptor::hash() const {
  size_t seed = std::hash<std::string>()(aliasedName_);
  seed = seed * 31 + std::hash<std::string_view>()(decl_->name);
  seed = seed * 31 + std::hash<const void*>()(db_);
  return seed;
}

}  // namespace kestrava
