// Companions: absent versus present (and present null), factories, copies, column maps, texts.
#include <gtest/gtest.h>

#include "data/companions.h"
#include "data/database_test_support.h"

namespace kestrava {
namespace {

using test::keys;

// A default-constructed Value is absent, while one built from std::nullopt is present and holds
// null. The two must compare unequal, because toColumns leaves the first out of the map and writes
// the second as NULL.
TEST(ValueTest, AbsentPresentAndPresentNullAreThreeStates) {
  const Value<Nullable<std::string>> absent;
  const Value<Nullable<std::string>> null = std::nullopt;
  const Value<Nullable<std::string>> text = "CC";
  EXPECT_FALSE(absent.present());
  EXPECT_TRUE(null.present());
  EXPECT_EQ(null.value(), std::nullopt);
  EXPECT_EQ(text.value(), "CC");
  EXPECT_NE(absent, null);
  EXPECT_NE(null, text);
  // Reading an absent value throws instead of yielding a default, so callers check present() first
  // or go through valueOr, which hands back its argument, 4 here.
  EXPECT_THROW(absent.value(), std::logic_error);
  EXPECT_EQ(Value<int64_t>::absent().valueOr(4), 4);
}

TEST(CompanionColumnsTest, OnlyPresentFieldsInFieldOrderWithNullsAsNull) {
  EXPECT_TRUE(toColumns(ItemsCompanion{}).empty());
  EXPECT_TRUE(toColumns(SyncStateCompanion{}, true).empty());

  const ColumnMap party = toColumns(PartiesCompanion::insert("Ravi"));
  // The factory does not make up an id or stamps: with only the name given, the map holds only
  // that key.
  EXPECT_EQ(keys(party), std::vector<std::string>{"name"});

  // Zero and null both count as given here: cursor goes in as 0 and the two stamps as NULL. A test
  // for truth instead of presence would lose all three from the reset.
  SyncStateCompanion reset{.cursor = 0, .lastPushAt = std::nullopt, .lastPullAt = std::nullopt};
  const ColumnMap m = toColumns(reset, true);  // the flag changes nothing for companions
  EXPECT_EQ(keys(m), (std::vector<std::string>{"cursor", "last_push_at", "last_pull_at"}));
  EXPECT_EQ(*findColumn(m, "last_push_at"), SqlValue{});
  EXPECT_EQ(*findColumn(m, "cursor"), SqlValue{int64_t{0}});

  const ColumnMap flag = toColumns(SyncStateCompanion{.needsFullResync = true});
  // Booleans go to the database as integers, so true is stored as 1.
  EXPECT_EQ(*findColumn(flag, "needs_full_resync"), SqlValue{int64_t{1}});
}

TEST(CompanionColumnsTest, ConvertsDatesStampsAndEnumerations) {
  // The last argument adds a part below one second, which must not reach the date column.
  const DateTime date = DateTime::local(2026, 3, 5, 10, 15, 30, 750);
  BillsCompanion bill =
      BillsCompanion::insert(TradeKind::purchase, date, {.partyId = std::nullopt, .lineRounding = LineRounding::floor});
  // 1'234'567 microseconds are 1234.567 milliseconds; the column gets 1234, so the fraction is cut
  // off and not rounded up to 1235.
  bill.updatedAt = DateTime::fromMicros(1'234'567, true);
  bill.deletedAt = std::nullopt;
  const ColumnMap m = toColumns(bill);
  // The order is that of the fields, not of the assignments: updated_at and deleted_at were set
  // after the factory ran and still come first.
  EXPECT_EQ(keys(m),
            (std::vector<std::string>{"updated_at", "deleted_at", "kind", "date", "party_id", "line_rounding"}));
  EXPECT_EQ(*findColumn(m, "kind"), SqlValue{std::string("purchase")});
  EXPECT_EQ(*findColumn(m, "date"), SqlValue{date.secondsSinceEpoch()});  // whole seconds
  EXPECT_EQ(*findColumn(m, "updated_at"), SqlValue{int64_t{1234}});       // milliseconds
  EXPECT_EQ(*findColumn(m, "deleted_at"), SqlValue{});
  EXPECT_EQ(*findColumn(m, "party_id"), SqlValue{});
  EXPECT_EQ(*findColumn(m, "line_rounding"), SqlValue{std::string("floor")});

  // False must come out as 0 and not be taken for missing, while an explicitly passed empty Value
  // stays absent. findColumn returns nullptr for a column that is not in the map, so its result is
  // dereferenced only where the column is expected.
  const ColumnMap acc = toColumns(AccountsCompanion{.archived = false, .rowid = Value<int64_t>()});
  EXPECT_EQ(*findColumn(acc, "archived"), SqlValue{int64_t{0}});
  EXPECT_EQ(findColumn(acc, "rowid"), nullptr);
}

// Required fields are positional arguments of insert(), optional ones come in a trailing struct,
// and whatever that struct does not name stays absent.
TEST(InsertFactoryTest, RequiredArePresentOptionalOnlyWhenGiven) {
  const ItemsCompanion seed = ItemsCompanion::insert("Coconut", "തേങ്ങ",
                                                     {.id = "00000000-0000-7000-8000-000000000101",
                                                      .createdAt = DateTime::utcFromMillis(0),
                                                      .updatedAt = DateTime::utcFromMillis(0),
                                                      .code = "CC"});
  EXPECT_EQ(keys(toColumns(seed)),
            (std::vector<std::string>{"id", "created_at", "updated_at", "name_en", "name_ml", "code"}));
  EXPECT_FALSE(seed.openingStock.present());

  const TradesCompanion line = TradesCompanion::insert("b", "i", 12.5, 4200, {.bags = 3});
  // bags was given last but lands between quantity and rate, its place among the fields.
  EXPECT_EQ(keys(toColumns(line)), (std::vector<std::string>{"bill_id", "item_id", "quantity", "bags", "rate"}));

  const PaymentsCompanion pay =
      PaymentsCompanion::insert("cash", DateTime::local(2026, 3, 5), 500, PaymentDirection::paid, {.billRev = "r"});
  EXPECT_EQ(keys(toColumns(pay)), (std::vector<std::string>{"account_id", "date", "amount", "direction", "bill_rev"}));
  EXPECT_TRUE(toColumns(ShopSettingsCompanion::insert()).empty());
  // An empty note is a given value, so its column is written; only a field left out is absent.
  EXPECT_EQ(keys(toColumns(StockLossesCompanion::insert("i", DateTime::local(2026, 1, 1), 1.5, {.note = ""}))),
            (std::vector<std::string>{"item_id", "date", "kg", "note"}));
  EXPECT_EQ(keys(toColumns(CashAddsCompanion::insert(DateTime::local(2026, 1, 1), 5))),
            (std::vector<std::string>{"date", "amount"}));
}

// copyWith has to tell three things apart: a field not named keeps the source's value, a field
// named with an absent Value is cleared, and a field named with std::nullopt becomes a present
// null.
TEST(CompanionCopyTest, GivenFieldsReplaceEvenWithAbsentOthersKeep) {
  const ShopSettingsCompanion stored =
      ShopSetting{.id = "s", .businessName = "Shop", .lineRounding = LineRounding::floor}.toCompanion();
  // Clearing id and createdAt keeps both out of the columns of this save, so a stored row's
  // identity and creation stamp would not be written again.
  const ShopSettingsCompanion save = stored.copyWith({.id = Value<std::string>::absent(),
                                                      .createdAt = Value<DateTime>::absent(),
                                                      .updatedAt = DateTime::utcFromMillis(99)});
  EXPECT_FALSE(save.id.present());
  EXPECT_FALSE(save.createdAt.present());
  EXPECT_EQ(save.updatedAt.value(), DateTime::utcFromMillis(99));
  EXPECT_EQ(save.businessName.value(), "Shop");
  EXPECT_TRUE(stored.id.present());  // source unchanged

  const BillsCompanion bill = BillsCompanion::insert(TradeKind::sale, DateTime::local(2026, 3, 5));
  const BillsCompanion withIds = bill.copyWith({.id = "b1", .rev = "r1"});
  EXPECT_EQ(withIds.id.value(), "b1");
  EXPECT_EQ(withIds.rev.value(), "r1");
  EXPECT_EQ(withIds.kind, bill.kind);
  EXPECT_EQ(bill.copyWith({}), bill);

  const TradesCompanion line = TradesCompanion::insert("old", "i", 1, 2);
  // billRev was absent in the source line and turns into a present null, which writes NULL to the
  // column instead of leaving it alone.
  const TradesCompanion moved = line.copyWith({.billId = "new", .billRev = std::nullopt});
  EXPECT_EQ(moved.billId.value(), "new");
  EXPECT_TRUE(moved.billRev.present());
  EXPECT_EQ(moved.billRev.value(), std::nullopt);

  EXPECT_EQ(PartiesCompanion::insert("p").copyWith({.id = "x"}).id.value(), "x");
}

// A row read from the database knows all its stored columns, so its nulls become present nulls.
// rowid is the exception: it stays absent and never reaches the column map.
TEST(RowToCompanionTest, EveryFieldPresentNullsIncluded) {
  const CashDay day{.id = "d",
                    .createdAt = DateTime::utcFromMillis(1),
                    .updatedAt = DateTime::utcFromMillis(2),
                    .date = DateTime::local(2026, 3, 5),
                    .opening = 100};
  const CashDaysCompanion c = day.toCompanion();
  EXPECT_TRUE(c.deletedAt.present());
  EXPECT_TRUE(c.counted.present());
  EXPECT_EQ(c.counted.value(), std::nullopt);
  EXPECT_FALSE(c.rowid.present());
  EXPECT_EQ(keys(toColumns(c)),
            (std::vector<std::string>{"id", "created_at", "updated_at", "deleted_at", "date", "opening", "counted"}));
  EXPECT_EQ(*findColumn(toColumns(c), "counted"), SqlValue{});

  const AccountBalance bal{.id = "b", .accountId = "a", .date = DateTime::local(2026, 3, 5), .amount = -5};
  // Seven are id, the three stamps created, updated and deleted, then account_id, date and amount.
  // The unset stamps are counted too, since a row's field is present whatever it holds.
  EXPECT_EQ(toColumns(bal.toCompanion()).size(), 7u);
  const ShopSetting s{.id = "s", .bagUnit = 50};
  EXPECT_EQ(toColumns(s.toCompanion()).size(), 12u);
  EXPECT_EQ(s.toCompanion().bagUnit.value(), 50);
}

TEST(CompanionTextTest, ShowsEveryFieldWithAbsentMarked) {
  EXPECT_EQ(toText(SyncApplyingCompanion{.id = 1}), "SyncApplyingCompanion(id: Value(1))");
  const std::string empty = toText(CashAddsCompanion{});
  EXPECT_EQ(empty,
            "CashAddsCompanion(id: Value.absent(), createdAt: Value.absent(), updatedAt: "
            "Value.absent(), deletedAt: Value.absent(), date: Value.absent(), amount: "
            "Value.absent(), note: Value.absent(), rowid: Value.absent())");
  const std::string item = toText(ItemsCompanion::insert("A", "B", {.code = std::nullopt}));
  // A present null prints as Value(null), an absent field as Value.absent(). Searching for the
  // three neighbours in one piece also checks their order.
  EXPECT_NE(item.find("nameEn: Value(A), nameMl: Value(B), code: Value(null)"), std::string::npos);
  EXPECT_NE(item.find("rowid: Value.absent())"), std::string::npos);
}

}  // namespace
}  // namespace kestrava
