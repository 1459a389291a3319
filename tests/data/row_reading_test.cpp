// Reading result rows into typed rows, insert validation, and the table descriptors.
#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "data/record_ids.h"
#include "data/table_descriptors.h"

namespace kestrava {
namespace {

// Descriptors only compare database objects by identity.
const AppDatabase* const kDbA = reinterpret_cast<const AppDatabase*>(0x1000);
// Both addresses are made up and no database lives there. Tests may pass these pointers on and
// compare them, but nothing called here may follow them.
const AppDatabase* const kDbB = reinterpret_cast<const AppDatabase*>(0x2000);

// A complete items row as a query would deliver it, with a null deleted_at. Tests copy it and
// alter a column or two, so a failure can be traced to that change.
ResultRow itemRow() {
  return {{"id", std::string("i1")},           {"created_at", int64_t{0}},
          {"updated_at", int64_t{1500}},       {"deleted_at", SqlValue{}},
          {"name_en", std::string("Coconut")}, {"name_ml", std::string("തേങ്ങ")},
          {"code", std::string("CC")},         {"opening_stock", 40.0},
          {"opening_rate", int64_t{3500}}};
}

// Renames each key to prefix, dot, column, so "id" with "i" becomes "i.id". An empty prefix still
// adds the dot and gives ".id".
ResultRow prefixed(const ResultRow& row, const std::string& prefix) {
  ResultRow out;
  for (const auto& [k, v] : row) out[prefix + "." + k] = v;
  return out;
}

// Flattens a result into short texts and keeps the order in which the failures were reported, so
// tests can check that order too. Every reason other than missing is written as null.
std::vector<std::string> failures(const ValidationResult& r) {
  std::vector<std::string> out;
  for (const auto& f : r.failures())
    out.push_back(f.column + (f.reason == ValidationReason::missing ? " missing" : " null"));
  return out;
}

// ---------------------------------------------------------------- reading

TEST(RowReadingTest, ReadsEveryColumnByItsKind) {
  const ItemsTable items(kDbA);
  const Item item = items.map(itemRow());
  // deletedAt is not named here, so the null in the row has to read back as the field's default.
  EXPECT_EQ(item, (Item{.id = "i1",
                        .createdAt = DateTime::utcFromMillis(0),
                        .updatedAt = DateTime::utcFromMillis(1500),
                        .nameEn = "Coconut",
                        .nameMl = "തേങ്ങ",
                        .code = "CC",
                        .openingStock = 40,
                        .openingRate = 3500}));
  EXPECT_TRUE(item.createdAt.isUtc());

  ResultRow noCode = itemRow();
  noCode.erase("code");
  EXPECT_EQ(items.map(noCode).code, std::nullopt);  // a missing key reads as null
  ResultRow deleted = itemRow();
  // Zero is a real stamp, the start of 1970, and must not be taken for "not deleted". Only null
  // means that.
  deleted["deleted_at"] = int64_t{0};
  EXPECT_EQ(items.map(deleted).deletedAt, DateTime::utcFromMillis(0));

  // party_id is left out on purpose: it is nullable, so the missing key reads as no party. The
  // empty note is a value and is accepted for its column.
  const Bill bill = BillsTable(kDbA).map({{"id", std::string("b")},
                                          {"created_at", int64_t{1}},
                                          {"updated_at", int64_t{2}},
                                          {"kind", std::string("purchase")},
                                          {"date", int64_t{0}},
                                          {"note", std::string("")},
                                          {"round_off", int64_t{-50}},
                                          {"line_rounding", std::string("floor")}});
  EXPECT_EQ(bill.kind, TradeKind::purchase);
  EXPECT_EQ(bill.lineRounding, LineRounding::floor);
  EXPECT_EQ(bill.date, DateTime::localFromSeconds(0));  // a local date, not UTC
  EXPECT_FALSE(bill.date.isUtc());
  EXPECT_EQ(bill.partyId, std::nullopt);
  EXPECT_EQ(bill.roundOff, -50);
}

TEST(RowReadingTest, NumbersConvertAcrossStorageClasses) {
  ResultRow row = itemRow();
  row["opening_stock"] = int64_t{5};  // a real column delivering an integer
  // The fraction is cut off, so 2.9 reads as 2 and is not rounded to 3.
  row["opening_rate"] = 2.9;          // an integer column delivering a real
  const Item a = ItemsTable(kDbA).map(row);
  EXPECT_EQ(a.openingStock, 5.0);
  EXPECT_EQ(a.openingRate, 2);
  // Rounding down would give -3 here, so the negative value tells the two ways of cutting apart.
  row["opening_rate"] = -2.9;
  EXPECT_EQ(ItemsTable(kDbA).map(row).openingRate, -2);  // toward zero
  // An integer column also accepts text, provided the whole text is an integer. The sign is
  // allowed.
  row["opening_rate"] = std::string("-17");
  EXPECT_EQ(ItemsTable(kDbA).map(row).openingRate, -17);

  const AccountsTable accounts(kDbA);
  // Any number other than zero counts as true, which is why archived is 2 and not 1.
  ResultRow acc = {{"id", std::string("a")},      {"created_at", int64_t{0}},    {"updated_at", int64_t{0}},
                   {"name", std::string("Cash")}, {"kind", std::string("cash")}, {"sort_order", int64_t{0}},
                   {"archived", int64_t{2}}};
  EXPECT_TRUE(accounts.map(acc).archived);
  acc["archived"] = int64_t{0};
  EXPECT_FALSE(accounts.map(acc).archived);

  const SyncStateRow s = SyncState(kDbA).map({{"id", int64_t{1}},
                                              {"cursor", int64_t{77}},
                                              {"last_pull_at", int64_t{1'700'000'000'000}},
                                              {"needs_full_resync", int64_t{0}}});
  // last_pull_at stays a plain number in this row type and does not become a DateTime. The zero in
  // needs_full_resync must equal the field's default, as it is not named here.
  EXPECT_EQ(s, (SyncStateRow{.id = 1, .cursor = 77, .lastPullAt = 1'700'000'000'000}));
  EXPECT_EQ(SyncOutbox(kDbA).map(
                {{"table_name", std::string("items")}, {"row_id", std::string("x")}, {"changed_at", int64_t{9}}}),
            (OutboxEntry{"items", "x", 9}));
}

TEST(RowReadingTest, BadValuesFailTheWholeRead) {
  const ItemsTable items(kDbA);
  // One column of an otherwise good row and the value that has to spoil it.
  struct Case {
    const char* column;
    SqlValue value;
  };
  // The integer texts must be used up completely: "12abc", an empty text and a leading blank are
  // refused. Values that do not fit are refused too, as 64 signed bits end near 9.2e18 and both
  // 1e19 and the twenty nines lie beyond. Note that text is refused for a real column even when it
  // looks like a number.
  for (const Case& c : std::initializer_list<Case>{
           {"name_ml", SqlValue{}},                 // null in a NOT NULL column
           {"created_at", SqlValue{}},              // null stamp
           {"opening_stock", std::string("5")},     // text in a real column
           {"opening_rate", std::string("12abc")},  // not an integer
           {"opening_rate", std::string("")},
           {"opening_rate", std::string(" 12")},
           {"opening_rate", std::string("99999999999999999999")},
           {"opening_rate", std::numeric_limits<double>::quiet_NaN()},
           {"opening_rate", 1e19},
           {"updated_at", std::string("soon")},
       }) {
    // Each case starts from a fresh row, so a bad value from one case cannot cause the failure of
    // the next.
    ResultRow row = itemRow();
    row[c.column] = c.value;
    EXPECT_THROW(items.map(row), RowReadError) << c.column;
  }
  // A key that is absent from a NOT NULL column fails just as a null does, and the error carries
  // the column's SQL name.
  ResultRow missing = itemRow();
  missing.erase("name_ml");
  try {
    items.map(missing);
    ADD_FAILURE();
  } catch (const RowReadError& e) {
    EXPECT_EQ(e.column(), "name_ml");
  }
  // The largest integer reads well as a number but lies outside what DateTime can represent. The
  // failure therefore comes from the date conversion and has another type than RowReadError.
  ResultRow far = itemRow();
  far["created_at"] = std::numeric_limits<int64_t>::max();
  EXPECT_THROW(items.map(far), std::range_error);
}

TEST(RowReadingTest, EnumerationTextsMustNameAValueExactly) {
  ResultRow bill = {{"id", std::string("b")},
                    {"created_at", int64_t{1}},
                    {"updated_at", int64_t{2}},
                    {"date", int64_t{0}},
                    {"note", std::string("")},
                    {"round_off", int64_t{0}},
                    {"line_rounding", std::string("none")}};
  // Neither letter case nor blanks are forgiven: a capital, an empty text and a trailing space
  // each fail.
  for (const char* bad : {"Purchase", "", "sale "}) {
    bill["kind"] = std::string(bad);
    EXPECT_THROW(BillsTable(kDbA).map(bill), std::invalid_argument) << bad;
  }
  bill["kind"] = std::string("sale");
  EXPECT_EQ(BillsTable(kDbA).map(bill).kind, TradeKind::sale);
  // Null is caught as a bad column before any name is looked up, so it raises RowReadError, while
  // an unknown text raises std::invalid_argument. Callers that catch only one of them miss the
  // other.
  bill["kind"] = SqlValue{};
  EXPECT_THROW(BillsTable(kDbA).map(bill), RowReadError);
}

TEST(RowReadingTest, PrefixSelectsTheAliasedColumns) {
  ResultRow row = prefixed(itemRow(), "i");
  // Decoys under the bare names, as a join could deliver them. Reading with the prefix "i" must
  // not fall back to them.
  row["id"] = std::string("ignored");
  row["name_en"] = std::string("ignored");
  const Item item = ItemsTable(kDbA).map(row, "i");
  EXPECT_EQ(item.id, "i1");
  EXPECT_EQ(item.nameEn, "Coconut");
  // The reverse case: the row has only bare names, so "i.id" is not found and the read fails.
  EXPECT_THROW(ItemsTable(kDbA).map(itemRow(), "i"), RowReadError);
  // An empty prefix is not the same as no prefix, because the dot is still put in front of each
  // column.
  EXPECT_EQ(ItemsTable(kDbA).map(prefixed(itemRow(), ""), "").id, "i1");  // ".id"
  // The mapper is a callable that takes the row and the prefix and must give the same result as
  // calling map directly.
  EXPECT_EQ(ItemsTable(kDbA).mapper()(row, std::string("i")), item);
}

// Each row written out through its own column map reads back equal: the maps and the readers
// agree on names and conversions.
template <typename R>
void expectRoundTrip(const R& row) {
  // The column map is an ordered list of pairs while a result row is looked up by name, so the
  // pairs are copied over first. TableOf then finds the table that belongs to the row type.
  ResultRow result;
  for (const auto& [k, v] : row.toColumns(false)) result[k] = v;
  EXPECT_EQ(typename TableOf<R>::type(kDbA).map(result), row) << toText(row);
}

TEST(RowReadingTest, ColumnMapsReadBackAsTheSameRows) {
  // The stamps end in 123 and 456 milliseconds, so a conversion that kept only whole seconds would
  // fail the comparison, and so would one that mixed up the two stamps.
  const DateTime c = DateTime::utcFromMillis(1'700'000'000'123);
  const DateTime u = DateTime::utcFromMillis(1'700'000'000'456);
  // A local time, because date columns read back as local dates and a UTC value would not match
  // their kind. It has no fraction of a second.
  const DateTime day = DateTime::local(2026, 3, 5, 10, 15, 30);
  // code and deletedAt are left unset here, so the trip also covers nullable columns without a
  // value.
  expectRoundTrip(Item{
      .id = "i", .createdAt = c, .updatedAt = u, .nameEn = "a", .nameMl = "b", .openingStock = 1.25, .openingRate = 7});
  // This row has deletedAt set and a negative balance, which covers the filled nullable stamp and
  // the sign.
  expectRoundTrip(Party{.id = "p",
                        .createdAt = c,
                        .updatedAt = u,
                        .deletedAt = u,
                        .name = "n",
                        .phone = "9",
                        .place = "x",
                        .openingBalance = -4});
  expectRoundTrip(Bill{.id = "b",
                       .createdAt = c,
                       .updatedAt = u,
                       .kind = TradeKind::sale,
                       .date = day,
                       .partyId = "p",
                       .note = "n",
                       .roundOff = 3,
                       .lineRounding = LineRounding::floor,
                       .visitId = "v",
                       .rev = "r"});
  expectRoundTrip(Account{.id = "a",
                          .createdAt = c,
                          .updatedAt = u,
                          .name = "Bank",
                          .kind = AccountKind::bank,
                          .sortOrder = 2,
                          .archived = true});
  // The empty note has to come back as an empty text and not as null.
  expectRoundTrip(Payment{.id = "y",
                          .createdAt = c,
                          .updatedAt = u,
                          .billId = "b",
                          .accountId = "a",
                          .date = day,
                          .amount = 5,
                          .direction = PaymentDirection::paid,
                          .note = "",
                          .billRev = "r"});
  expectRoundTrip(
      MarketRate{.id = "m", .createdAt = c, .updatedAt = u, .itemId = "i", .date = day, .rate = 9, .market = "Kochi"});
  expectRoundTrip(Transfer{.id = "t",
                           .createdAt = c,
                           .updatedAt = u,
                           .fromAccountId = "a",
                           .toAccountId = "b",
                           .date = day,
                           .amount = 1,
                           .person = "q"});
  expectRoundTrip(
      Expense{.id = "e", .createdAt = c, .updatedAt = u, .date = day, .accountId = "a", .amount = 3, .note = "tea"});
  expectRoundTrip(CashAdd{.id = "c", .createdAt = c, .updatedAt = u, .date = day, .amount = 8});
  expectRoundTrip(
      StockLoss{.id = "s", .createdAt = c, .updatedAt = u, .itemId = "i", .date = day, .kg = 0.5, .note = ""});
}

// ---------------------------------------------------------------- validation

TEST(ValidationTest, InsertsReportMissingRequiredColumnsInColumnOrder) {
  const TradesTable trades(kDbA);
  // Only the two ids are given. Quantity and rate have no default to fall back on, so an insert
  // must name both.
  TradesCompanion partial{.billId = "b", .itemId = "i"};
  EXPECT_EQ(failures(trades.validateIntegrity(partial, true)),
            (std::vector<std::string>{"quantity missing", "rate missing"}));
  // Without the second argument the check is for an update, where an absent column is simply not
  // written. The same companion that fails as an insert passes here.
  EXPECT_TRUE(trades.validateIntegrity(partial).isValid());  // as a partial update

  const ItemsTable items(kDbA);
  // Failures name the field, nameMl, and not the SQL column name_ml.
  EXPECT_EQ(failures(items.validateIntegrity(ItemsCompanion{.nameEn = "x"}, true)),
            std::vector<std::string>{"nameMl missing"});
  // id and the stamps come from client-side defaults.
  EXPECT_TRUE(items.validateIntegrity(ItemsCompanion::insert("a", "b"), true).isValid());
  // Enumeration columns are left to the table's NOT NULL.
  EXPECT_TRUE(PaymentsTable(kDbA)
                  .validateIntegrity(
                      PaymentsCompanion{.accountId = "a", .date = DateTime::local(2026, 1, 1), .amount = 1}, true)
                  .isValid());
  // An entirely empty companion passes as an insert for these three tables, so none of their
  // columns is reported as missing.
  EXPECT_TRUE(ShopSettingsTable(kDbA).validateIntegrity(ShopSettingsCompanion{}, true).isValid());
  EXPECT_TRUE(SyncState(kDbA).validateIntegrity(SyncStateCompanion{}, true).isValid());
  EXPECT_TRUE(SyncApplying(kDbA).validateIntegrity(SyncApplyingCompanion{}, true).isValid());
  EXPECT_TRUE(BillsTable(kDbA).validateIntegrity(BillsCompanion{}).isValid());
}

TEST(ValidationTest, NullInANotNullColumnFailsOnInsertAndUpdate) {
  const BillsTable bills(kDbA);
  // insert takes the kind and the date and leaves the other fields absent. The changes below are
  // made to this valid start.
  BillsCompanion c = BillsCompanion::insert(TradeKind::purchase, DateTime::local(2026, 1, 1));
  // Assigning nullopt makes the field present with a null, whereas an empty Value makes it absent.
  // The first is accepted only because party_id is nullable.
  c.partyId = std::nullopt;  // nullable: fine
  EXPECT_TRUE(bills.validateIntegrity(c, true).isValid());
  c.note = Value<std::string>();  // absent is fine too
  EXPECT_TRUE(bills.validateIntegrity(c, true).isValid());

  // A companion cannot hold null for a NOT NULL field, so check the column map route as well.
  const ColumnMap map = {{"note", SqlValue{}}, {"party_id", SqlValue{}}, {"date", SqlValue{}}};
  // The map lists note before date but the failures come back as date, then note: the check
  // follows the table's columns and not the order of the input. party_id is null as well and is
  // not reported, being nullable.
  const ValidationResult r = bills.validateColumns(map, false);
  EXPECT_EQ(failures(r), (std::vector<std::string>{"date null", "note null"}));
  EXPECT_EQ(failures(bills.validateColumns({{"kind", SqlValue{}}}, false)),
            std::vector<std::string>{});  // enumerations are not looked at

  // The outbox reports its field name with the dollar sign.
  EXPECT_EQ(failures(SyncOutbox(kDbA).validateColumns({{"table_name", SqlValue{}}}, true)),
            (std::vector<std::string>{"tableName$ null", "rowId missing", "changedAt missing"}));
}

TEST(ValidationTest, WholeRowsValidateWithTheirNullsLeftOut) {
  const Payment p{.id = "p", .accountId = "a", .date = DateTime::local(2026, 1, 1), .amount = 1};
  // The row's unset billId may be left out because the column is nullable. copyWith replaces
  // updatedAt only and keeps the other fields for the check.
  EXPECT_TRUE(
      PaymentsTable(kDbA).validateIntegrity(p.copyWith({.updatedAt = DateTime::utcFromMillis(5)}), true).isValid());
  // Fields left at their defaults count as present, so the unset names are not reported as
  // missing. This check catches absent and null values, not empty ones.
  EXPECT_TRUE(ItemsTable(kDbA).validateIntegrity(Item{.id = "i"}, true).isValid());
}

TEST(ValidationTest, RefusalMessageNamesTheValueAndEachFailure) {
  const TradesCompanion partial{.billId = "b", .itemId = "i"};
  const ValidationResult r = TradesTable(kDbA).validateIntegrity(partial, true);
  try {
    // The text of the refused value is handed in by the caller, since the result itself holds only
    // the failures.
    ensureValid(r, toText(partial));
    ADD_FAILURE();
  } catch (const InvalidDataError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find(toText(partial)), std::string::npos);
    // The leading line break matters: each failure stands on its own line, and searching for it
    // keeps a field name inside the value's own text from matching.
    const size_t q = msg.find("\nquantity: ");
    const size_t rate = msg.find("\nrate: ");
    EXPECT_NE(q, std::string::npos);
    EXPECT_NE(rate, std::string::npos);
    // The message keeps the column order of the result, with quantity before rate.
    EXPECT_LT(q, rate);
    EXPECT_EQ(e.result(), r);
  }
  // A default result has no failures and so counts as valid.
  EXPECT_NO_THROW(ensureValid(ValidationResult{}, "x"));
}

// ---------------------------------------------------------------- descriptors

TEST(TableDescriptorTest, NamesColumnsAndKeys) {
  const ItemsTable items(kDbA);
  // Without an alias both names are the same. The alias test further down shows them apart.
  EXPECT_EQ(items.aliasedName(), "items");
  EXPECT_EQ(items.actualTableName(), "items");
  // The order is part of the contract: other checks here pick columns by index, and index 6 in the
  // next line has to be code.
  EXPECT_EQ(items.columnNames(), (std::vector<std::string>{"id", "created_at", "updated_at", "deleted_at", "name_en",
                                                           "name_ml", "code", "opening_stock", "opening_rate"}));
  // Table and column are quoted separately, with the dot outside the quotes.
  EXPECT_EQ(items.columns()[6].qualifiedName(), "\"items\".\"code\"");
  // Tables without a deleted_at column return a null pointer, as SyncState does below, so callers
  // have to test the pointer before using it.
  ASSERT_NE(items.deletedAt(), nullptr);
  EXPECT_EQ(items.deletedAt()->name(), "deleted_at");
  EXPECT_EQ(SyncState(kDbA).deletedAt(), nullptr);

  const SyncOutbox outbox(kDbA);
  std::vector<Column> key = outbox.primaryKey();
  // The outbox has a key of two columns, the table name followed by the row id. One id can thus
  // occur once for each table.
  ASSERT_EQ(key.size(), 2u);
  EXPECT_EQ(key[0].name(), "table_name");
  EXPECT_EQ(key[1].name(), "row_id");
  key.clear();  // a new set each time
  EXPECT_EQ(outbox.primaryKey().size(), 2u);

  // The column counts of the seventeen tables.
  const std::vector<size_t> counts = {9, 8, 12, 12, 8, 12, 8, 10, 8, 7, 7, 12, 7, 8, 3, 7, 1};
  // The counts stand in the order of allTableDecls, so a new table or column needs its number
  // changed at the same position. The sizes are asserted first because the loop indexes both
  // lists.
  ASSERT_EQ(allTableDecls().size(), counts.size());
  for (size_t i = 0; i < counts.size(); ++i)
    EXPECT_EQ(allTableDecls()[i]->columns.size(), counts[i]) << allTableDecls()[i]->name;
}

TEST(TableDescriptorTest, ColumnsAgreeWithRowAndCompanionFields) {
  // Compares a table's columns by position with two lists: the field names of its row type and the
  // SQL names of its companion. The parameters are generic because each table brings lists of its
  // own. A failed ASSERT leaves only this lambda, so the remaining tables are still checked.
  auto check = [](const TableDescriptor& t, auto rowNames, auto companionNames) {
    ASSERT_EQ(t.columns().size(), rowNames.size()) << t.actualTableName();
    for (size_t i = 0; i < rowNames.size(); ++i)
      EXPECT_EQ(t.columns()[i].decl->fieldName, rowNames[i]) << t.actualTableName();
    for (size_t i = 0; i < t.columns().size(); ++i)
      EXPECT_EQ(t.columns()[i].name(), companionNames[i]) << t.actualTableName();
  };
  // Position matters in these lists: moving a field in a row type without moving its column makes
  // the check for that table fail.
  check(ItemsTable(kDbA), Item::kFieldNames, ItemsCompanion::kColumnNames);
  check(PartiesTable(kDbA), Party::kFieldNames, PartiesCompanion::kColumnNames);
  check(BillsTable(kDbA), Bill::kFieldNames, BillsCompanion::kColumnNames);
  check(TradesTable(kDbA), Trade::kFieldNames, TradesCompanion::kColumnNames);
  check(AccountsTable(kDbA), Account::kFieldNames, AccountsCompanion::kColumnNames);
  check(PaymentsTable(kDbA), Payment::kFieldNames, PaymentsCompanion::kColumnNames);
  check(RatesTable(kDbA), MarketRate::kFieldNames, RatesCompanion::kColumnNames);
  check(TransfersTable(kDbA), Transfer::kFieldNames, TransfersCompanion::kColumnNames);
  check(ExpensesTable(kDbA), Expense::kFieldNames, ExpensesCompanion::kColumnNames);
  check(CashDaysTable(kDbA), CashDay::kFieldNames, CashDaysCompanion::kColumnNames);
  check(AccountBalancesTable(kDbA), AccountBalance::kFieldNames, AccountBalancesCompanion::kColumnNames);
  check(ShopSettingsTable(kDbA), ShopSetting::kFieldNames, ShopSettingsCompanion::kColumnNames);
  check(CashAddsTable(kDbA), CashAdd::kFieldNames, CashAddsCompanion::kColumnNames);
  check(StockLossesTable(kDbA), StockLoss::kFieldNames, StockLossesCompanion::kColumnNames);
  check(SyncState(kDbA), SyncStateRow::kFieldNames, SyncStateCompanion::kColumnNames);
  check(SyncApplying(kDbA), SyncApplyingData::kFieldNames, SyncApplyingCompanion::kColumnNames);
  // The outbox is compared by its first field alone. That field carries a dollar sign, while its
  // SQL name stays table_name.
  EXPECT_EQ(SyncOutbox(kDbA).columns()[0].decl->fieldName, "tableName$");
}

TEST(TableDescriptorTest, EqualityByClassAliasAndDatabaseIdentity) {
  const CashDaysTable days(kDbA);
  // Two separate objects are equal when class, alias and database agree, and equal descriptors
  // must also give equal hashes to work as keys in unordered containers.
  EXPECT_EQ(days, CashDaysTable(kDbA));
  EXPECT_EQ(days.hash(), CashDaysTable(kDbA).hash());
  EXPECT_FALSE(days == CashDaysTable(kDbB));
  // The cast selects the comparison through the base class, where two different table classes
  // meet. They must differ even though the database is the same.
  EXPECT_FALSE(days == static_cast<const TableDescriptor&>(ItemsTable(kDbA)));

  // The alias is a new descriptor owned by the caller. "excluded" is the name under which an
  // SQLite upsert refers to the row that was not inserted.
  const std::unique_ptr<TableDescriptor> excluded = days.createAlias("excluded");
  EXPECT_EQ(excluded->aliasedName(), "excluded");
  // Only the name used in expressions changes. The actual table and the database are carried over
  // from the source.
  EXPECT_EQ(excluded->actualTableName(), "cash_days");
  EXPECT_EQ(excluded->attachedDatabase(), kDbA);
  EXPECT_FALSE(*excluded == days);
  // Columns of the alias qualify themselves with the alias, so an expression built from them
  // refers to it and not to cash_days.
  EXPECT_EQ(excluded->columns()[4].qualifiedName(), "\"excluded\".\"date\"");
  EXPECT_EQ(days.aliasedName(), "cash_days");  // the source is unchanged
  // createAlias returns a pointer to the base class and aliased returns a value, but both describe
  // the same alias and compare equal.
  EXPECT_EQ(*excluded, days.aliased("excluded"));

  for (const TableDecl* decl : allTableDecls()) EXPECT_FALSE(decl->name.empty());
  // The std::hash specialisation works on the base class and must agree with the table's own hash.
  EXPECT_EQ(std::hash<TableDescriptor>()(ItemsTable(kDbA)), ItemsTable(kDbA).hash());
}

TEST(TableDescriptorTest, InsertColumnsFillClientDefaultsOnly) {
  record_ids_detail::resetLastIdMs();
  // Taken before the defaults are filled in, which makes it a lower bound for the generated
  // created_at.
  const int64_t before = nowMs();
  const ColumnMap m = PartiesTable(kDbA).insertColumns(toColumns(PartiesCompanion::insert("Ravi")));
  ASSERT_EQ(m.size(), 4u);  // id, created_at, updated_at, name; the rest take SQL defaults
  EXPECT_EQ(m[0].first, "id");
  // In the text form of a UUID, index 14 holds the version digit: eight digits, a dash, four
  // digits and another dash come before it.
  EXPECT_EQ(std::get<std::string>(m[0].second)[14], '7');
  EXPECT_GE(std::get<int64_t>(m[1].second), before);
  EXPECT_EQ(m[3], (std::pair<std::string, SqlValue>{"name", std::string("Ravi")}));

  // Values that the caller supplies win over the defaults. The zero stamps matter here, since zero
  // must not be taken for a missing value and replaced by the current time.
  const ColumnMap given = ItemsTable(kDbA).insertColumns(toColumns(ItemsCompanion::insert(
      "a", "b", {.id = "fixed", .createdAt = DateTime::utcFromMillis(0), .updatedAt = DateTime::utcFromMillis(0)})));
  EXPECT_EQ(given[0].second, SqlValue{std::string("fixed")});
  EXPECT_EQ(given[1].second, SqlValue{int64_t{0}});
  // Only the id given comes back: columns with nothing but an SQL default are left to the database
  // and are not added to the map.
  EXPECT_TRUE(SyncState(kDbA).insertColumns({{"id", int64_t{1}}}).size() == 1);
}

}  // namespace
}  // namespace kestrava
