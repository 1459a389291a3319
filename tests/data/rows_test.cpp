// Row values: equality, hash, text form, copies and column maps; the date-time value type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <unordered_set>

#include "data/database_test_support.h"
#include "domain/rows.h"

namespace kestrava {
namespace {

// Checks that stored rows and DateTime behave as plain values: they compare, hash, print and copy
// field by field and turn into column maps for SQL. The date-time checks come first, because row
// equality, text and columns build on them. The sample builders below give fresh rows with fixed
// contents, so a test changes one field and looks at the effect of that field alone. Expected
// local times assume the process runs at +05:30, so a test that switches TZ has to put it back
// before it returns.
DateTime utcMs(int64_t ms) { return DateTime::utcFromMillis(ms); }

// Leaves code and deletedAt unset, so the text and column tests can see how null fields come out.
// openingStock is a real and openingRate an integer, which is why they print as 40.0 and 3500.
Item sampleItem() {
  return Item{.id = "0190a1b2-0000-7000-8000-000000000001",
              .createdAt = utcMs(1000),
              .updatedAt = utcMs(2000),
              .nameEn = "Coconut",
              .nameMl = "തേങ്ങ",
              .openingStock = 40,
              .openingRate = 3500};
}

// Fills bags, deductionPct and billRev, so a copy that clears one of them can be checked for
// keeping the others.
Trade sampleTrade() {
  return Trade{.id = "t1",
               .createdAt = utcMs(1),
               .updatedAt = utcMs(2),
               .billId = "b1",
               .itemId = "i1",
               .quantity = 12.5,
               .bags = 2,
               .deductionPct = 1.5,
               .bagKg = 0.4,
               .rate = 4200,
               .billRev = "r1"};
}

// ---------------------------------------------------------------- date-time

TEST(DateTimeTest, EqualityNeedsSameInstantAndSameZoneFlag) {
  const DateTime utc = DateTime::fromMicros(1'700'000'000'000'000, true);
  EXPECT_EQ(utc, DateTime::fromMicros(1'700'000'000'000'000, true));
  // toLocal keeps the instant and changes only the zone flag, so == fails here while
  // isAtSameMomentAs holds.
  EXPECT_NE(utc, utc.toLocal());
  EXPECT_TRUE(utc.isAtSameMomentAs(utc.toLocal()));
  EXPECT_NE(utc, DateTime::fromMicros(1'700'000'000'000'001, true));
  // std::hash does not oblige unequal values to hash apart; this pins that the zone flag is mixed
  // into the hash.
  EXPECT_NE(std::hash<DateTime>()(utc), std::hash<DateTime>()(utc.toLocal()));
}

TEST(DateTimeTest, TextFormShowsZoneAndMicrosecondsOnlyWhenPresent) {
  // Tests run with TZ=Asia/Kolkata (+05:30, no DST).
  const DateTime t = DateTime::fromMicros(1'772'685'330'750'000, true);  // 2026-03-05 04:35:30.750Z
  EXPECT_EQ(toText(t), "2026-03-05 04:35:30.750Z");
  EXPECT_EQ(toText(t.toLocal()), "2026-03-05 10:05:30.750");
  // Three decimals become six only when there is a part below the millisecond: 750 ms plus 7 µs
  // prints as .750007.
  EXPECT_EQ(toText(t.addMicroseconds(7)), "2026-03-05 04:35:30.750007Z");
  EXPECT_EQ(toText(DateTime::utcFromMillis(0)), "1970-01-01 00:00:00.000Z");
  // One microsecond before the epoch belongs to the last second of 1969. The split into fields has
  // to round down, since C++ division would give second 0 and a negative remainder.
  EXPECT_EQ(toText(DateTime::fromMicros(-1, true)), "1969-12-31 23:59:59.999999Z");
}

TEST(DateTimeTest, WholeUnitsRoundTowardsNegativeInfinity) {
  // -1500 µs is -1.5 ms. Integer division in C++ would cut it to -1; rounding down gives -2, so
  // instants before 1970 keep their order and land in the right unit.
  EXPECT_EQ(DateTime::fromMicros(-1500, true).millisecondsSinceEpoch(), -2);
  EXPECT_EQ(DateTime::fromMicros(1500, true).millisecondsSinceEpoch(), 1);
  EXPECT_EQ(DateTime::fromMicros(-1, false).secondsSinceEpoch(), -1);
  // The stored form follows the same rule: -1 µs is written as -1 ms, not 0.
  EXPECT_EQ(UtcMillis::toSql(DateTime::fromMicros(-1, true)), -1);
}

TEST(DateTimeTest, LocalCalendarFieldsFollowTheZone) {
  const DateTime local = DateTime::local(2026, 3, 5, 9, 0);
  EXPECT_FALSE(local.isUtc());
  // 09:00 at +05:30 is 03:30 UTC.
  EXPECT_EQ(local.toUtc().civil().hour, 3);
  EXPECT_EQ(local.toUtc().civil().minute, 30);
  EXPECT_EQ(DateTime::local(2026, 3, 5, 23, 59).startOfDay(), DateTime::local(2026, 3, 5));
  EXPECT_EQ(DateTime::local(2026, 2, 28).addDays(1), DateTime::local(2026, 3, 1));
  EXPECT_EQ(DateTime::local(2026, 13, 1), DateTime::local(2027, 1, 1));  // carries over
  EXPECT_EQ(DateTime::local(2026, 3, 5).civil().weekday, 4);             // a Thursday
  EXPECT_EQ(DateTime::utc(1970, 1, 1), DateTime::utcFromMillis(0));
  // 2024-02-29 to 2025-03-01 is 366 days, so 365 days end on 28 February, with the hour kept.
  EXPECT_EQ(DateTime::utc(2024, 2, 29, 12).addDays(365), DateTime::utc(2025, 2, 28, 12));
}

TEST(DateTimeTest, DayStepsStayWholeAcrossDaylightSavingChange) {
  const char* old = std::getenv("TZ");
  // Copied at once, because the pointer from getenv may stop being valid when setenv changes the
  // variable. Later on, old serves only to tell unset from set.
  const std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  // The C library reads TZ again on tzset; without it the local conversions could go on using the
  // earlier zone.
  tzset();
  // 2024-03-31 lasts 23 hours in Berlin: adding a day keeps midnight.
  const DateTime day = DateTime::local(2024, 3, 31);
  EXPECT_EQ(day.addDays(1), DateTime::local(2024, 4, 1));
  // Adding a fixed 24 hours would give 01:00 on 1 April. addDays steps the calendar date, so the
  // distance here is 23 hours.
  EXPECT_EQ(day.addDays(1).microsecondsSinceEpoch() - day.microsecondsSinceEpoch(), int64_t{23} * 3600 * 1'000'000);
  EXPECT_EQ(dayKey(day.addDays(1)), "2024-04-01");
  EXPECT_EQ(DateTime::local(2024, 4, 1, 0, 30).startOfDay(), DateTime::local(2024, 4, 1));
  // An unset TZ is removed again instead of being set to empty text, which means something else to
  // the C library. The checks above are EXPECT, not ASSERT, so a failed one still reaches this
  // restore, and the tests after it get their +05:30 back.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(DateTimeTest, DayKeyPadsYearMonthAndDay) {
  EXPECT_EQ(dayKey(DateTime::local(2026, 3, 5, 23, 59)), "2026-03-05");
  EXPECT_EQ(dayKey(DateTime::local(987, 11, 2)), "0987-11-02");
  // The key uses the value's own zone: 20:00 UTC stays on the 5th, while the same instant read
  // locally is 01:30 on the 6th.
  EXPECT_EQ(dayKey(DateTime::utc(2026, 3, 5, 20)), "2026-03-05");
  EXPECT_EQ(dayKey(DateTime::utc(2026, 3, 5, 20).toLocal()), "2026-03-06");  // +05:30
}

TEST(DateTimeTest, InstantsTooFarFromTheEpochAreRefused) {
  // The limit itself is accepted and one millisecond more is refused.
  EXPECT_NO_THROW(UtcMillis::fromSql(8'640'000'000'000'000));
  EXPECT_THROW(UtcMillis::fromSql(8'640'000'000'000'001), std::range_error);
  // Scaling these extremes to microseconds does not fit in 64 bits, so they must end in
  // range_error and not in a wrapped, plausible date.
  EXPECT_THROW(UtcMillis::fromSql(std::numeric_limits<int64_t>::min()), std::range_error);
  EXPECT_THROW(DateTime::localFromSeconds(std::numeric_limits<int64_t>::max()), std::range_error);
  // Arithmetic is held to the same range as construction, so a step past the maximum throws too.
  EXPECT_THROW(DateTime::fromMicros(DateTime::kMaxMicros, true).addMicroseconds(1), std::range_error);
  EXPECT_EQ(UtcMillis::fromSql(0), DateTime::utc(1970, 1, 1));
  EXPECT_EQ(UtcMillis::toSql(UtcMillis::fromSql(0)), 0);
}

TEST(DateTimeTest, NowMsTracksTheClock) {
  // The reading of now() is bracketed by two clock readings. All three are whole milliseconds,
  // hence <= and not <, as they may fall in the same one.
  const int64_t before = nowMs();
  const DateTime now = DateTime::now();
  const int64_t after = nowMs();
  EXPECT_FALSE(now.isUtc());
  EXPECT_LE(before, now.millisecondsSinceEpoch());
  EXPECT_LE(now.millisecondsSinceEpoch(), after);
}

// ---------------------------------------------------------------- enumerations

TEST(StoredEnumTest, NamesRoundTripAndOnlyExactNamesRead) {
  EXPECT_EQ(enumName(TradeKind::sale), "sale");
  EXPECT_EQ(enumFromName<TradeKind>("purchase"), TradeKind::purchase);
  EXPECT_EQ(enumFromName<AccountKind>("bank"), AccountKind::bank);
  EXPECT_EQ(enumFromName<PaymentDirection>("paid"), PaymentDirection::paid);
  EXPECT_EQ(enumFromName<LineRounding>("floor"), LineRounding::floor);
  // enumName gives the bare name, which is also what goes into a column; enumText puts the type in
  // front and is used in the text form of rows.
  EXPECT_EQ(enumText(LineRounding::none), "LineRounding.none");
  EXPECT_EQ(enumText(PaymentDirection::received), "PaymentDirection.received");
  // Wrong case, empty text and stray spaces are each refused: names are neither trimmed nor
  // case-folded.
  for (const char* bad : {"Purchase", "PURCHASE", "", " purchase", "purchase "}) {
    try {
      enumFromName<TradeKind>(bad);
      // Reached only when the name was accepted, since the call above should have thrown.
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "No enum value with that name");
    }
  }
}

// ---------------------------------------------------------------- equality and hash

TEST(RowEqualityTest, FieldsDecideAndEveryFieldCounts) {
  const Item a = sampleItem();
  EXPECT_EQ(a, a);
  EXPECT_EQ(a, sampleItem());
  Item deleted = a;
  deleted.deletedAt = utcMs(3000);
  EXPECT_NE(a, deleted);
  Item coded = a;
  coded.code = "CC";
  EXPECT_NE(a, coded);
  Item emptyCode = a;
  emptyCode.code = "";
  EXPECT_NE(a, emptyCode);  // null and empty text differ
  Item microLater = a;
  // Both values are stored as 1000 ms, yet the rows differ: equality works on microseconds, before
  // any rounding for SQL.
  microLater.createdAt = a.createdAt.addMicroseconds(1);
  EXPECT_NE(a, microLater);

  Bill b1{.id = "b", .date = DateTime::local(2026, 3, 5, 10)};
  Bill b2 = b1;
  b2.date = b1.date.toUtc();
  EXPECT_NE(b1, b2);  // one instant, held once as local and once as UTC
}

TEST(RowEqualityTest, RealsCompareByIeeeRules) {
  Trade t = sampleTrade();
  t.quantity = std::nan("");
  // Comparing field by field would give false, because NaN != NaN, so equality must first check
  // whether both sides are the same object.
  EXPECT_TRUE(t == t);  // the very same row
  const Trade copy = t;
  EXPECT_FALSE(t == copy);  // NaN equals nothing else
  Trade pz = sampleTrade(), nz = sampleTrade();
  // 0.0 and -0.0 compare equal but have different bits. A hash over the raw bits would break the
  // rule that equal rows hash alike.
  pz.quantity = 0.0;
  nz.quantity = -0.0;
  EXPECT_EQ(pz, nz);
  EXPECT_EQ(std::hash<Trade>()(pz), std::hash<Trade>()(nz));
}

TEST(RowEqualityTest, EqualRowsHashAlikeAndHashesSpreadOverFields) {
  const Item a = sampleItem();
  EXPECT_EQ(std::hash<Item>()(a), std::hash<Item>()(sampleItem()));
  Item swapped = a;
  // The swapped row holds the same set of values, so a plain sum or XOR of the field hashes would
  // not tell the two apart.
  std::swap(swapped.nameEn, swapped.nameMl);
  EXPECT_NE(std::hash<Item>()(a), std::hash<Item>()(swapped));  // order-sensitive

  SyncStateRow s1{.id = 1, .cursor = 5};
  SyncStateRow s2{.id = 1, .cursor = 5};
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(std::hash<SyncStateRow>()(s1), std::hash<SyncStateRow>()(s2));
  // Zero is a value of its own and not the same as the unset default.
  s2.lastPushAt = 0;
  EXPECT_NE(s1, s2);

  // Two separately built rows collapse to one only if hash and equality agree.
  std::unordered_set<Trade> set{sampleTrade(), sampleTrade()};
  EXPECT_EQ(set.size(), 1u);
}

// ---------------------------------------------------------------- text form

TEST(RowTextTest, ListsEveryFieldInOrder) {
  EXPECT_EQ(toText(SyncApplyingData{.id = 1}), "SyncApplyingData(id: 1)");
  EXPECT_EQ(toText(sampleItem()),
            "Item(id: 0190a1b2-0000-7000-8000-000000000001, createdAt: 1970-01-01 00:00:01.000Z, "
            "updatedAt: 1970-01-01 00:00:02.000Z, deletedAt: null, nameEn: Coconut, "
            "nameMl: തേങ്ങ, code: null, openingStock: 40.0, openingRate: 3500)");
  // The label printed is tableName$, with a dollar sign the member lacks. changedAt is a plain
  // integer and prints as it is, not as a date.
  EXPECT_EQ(toText(OutboxEntry{.tableName = "items", .rowId = "x", .changedAt = -5}),
            "OutboxEntry(tableName$: items, rowId: x, changedAt: -5)");
  const ShopSetting s{.id = "s", .bagSmall = 0.1, .lineRounding = LineRounding::floor};
  // The comma in the searched text proves the number ends there, so a longer form such as
  // 0.10000000000000001 would not match.
  EXPECT_NE(toText(s).find("bagSmall: 0.1, "), std::string::npos);
  EXPECT_NE(toText(s).find("lineRounding: LineRounding.floor)"), std::string::npos);
  const Account acc{.id = "a", .kind = AccountKind::bank, .archived = true};
  EXPECT_NE(toText(acc).find("kind: AccountKind.bank, sortOrder: 0, archived: true)"), std::string::npos);
  const Bill bill{.id = "b", .date = DateTime::local(2026, 3, 5, 10, 15, 30)};
  // A local date prints without the trailing Z.
  EXPECT_NE(toText(bill).find("date: 2026-03-05 10:15:30.000, "), std::string::npos);
}

TEST(RowTextTest, RealsUseShortestRoundTripForm) {
  struct Case {
    double v;
    const char* text;
  };
  // Whole values get a .0, and -0.0 keeps its sign. The cases sit on both sides of the switch to
  // exponents: 1e20 is written out and 1e21 is not; 0.000001 is written out and 1.5e-7 is not.
  for (const Case& c : std::initializer_list<Case>{{40, "40.0"},
                                                   {0.1, "0.1"},
                                                   {2.675, "2.675"},
                                                   {-0.0, "-0.0"},
                                                   {1.0 / 3, "0.3333333333333333"},
                                                   {1e20, "100000000000000000000.0"},
                                                   {1e21, "1e+21"},
                                                   {1.5e-7, "1.5e-7"},
                                                   {0.000001, "0.000001"},
                                                   {-2.5e22, "-2.5e+22"},
                                                   {std::nan(""), "NaN"},
                                                   {-INFINITY, "-Infinity"}})
    EXPECT_EQ(realText(c.v), c.text) << c.v;
}

// ---------------------------------------------------------------- copies

TEST(RowCopyTest, GivenFieldsReplaceAndNullableFieldsTellAbsentFromNull) {
  Item coded = sampleItem();
  coded.code = "CC";
  EXPECT_EQ(coded.copyWith({}), coded);
  EXPECT_EQ(coded.copyWith({.code = std::nullopt}).code, std::nullopt);  // present null clears
  EXPECT_EQ(coded.copyWith({.nameMl = "x"}).code, "CC");                 // not given keeps
  EXPECT_EQ(coded.copyWith({.nameMl = "x"}).nameEn, "Coconut");
  const Item renamed = coded.copyWith({.nameEn = "Copra", .updatedAt = utcMs(9)});
  EXPECT_EQ(renamed.nameEn, "Copra");
  EXPECT_EQ(renamed.updatedAt, utcMs(9));
  EXPECT_EQ(renamed.id, coded.id);
  EXPECT_EQ(renamed.createdAt, coded.createdAt);
  EXPECT_EQ(coded.code, "CC");  // source unchanged

  Bill bill{.id = "b", .kind = TradeKind::sale, .lineRounding = LineRounding::floor, .visitId = "v", .rev = "r"};
  // Fills one nullable field and clears another in the same call; the fields left out keep the
  // values of the source.
  const Bill b2 = bill.copyWith({.kind = TradeKind::purchase, .partyId = "p", .rev = std::nullopt});
  EXPECT_EQ(b2.kind, TradeKind::purchase);
  EXPECT_EQ(b2.partyId, "p");
  EXPECT_EQ(b2.rev, std::nullopt);
  EXPECT_EQ(b2.lineRounding, LineRounding::floor);
  EXPECT_EQ(b2.visitId, "v");

  const Trade t = sampleTrade();
  const Trade t2 = t.copyWith({.quantity = 3, .bags = std::nullopt, .rate = 10});
  EXPECT_EQ(t2.bags, std::nullopt);
  EXPECT_EQ(t2.quantity, 3);
  EXPECT_EQ(t2.deductionPct, t.deductionPct);
  EXPECT_EQ(t2.billId, t.billId);
  EXPECT_EQ(t2.billRev, t.billRev);
  // copyWith does not stamp a new time: a caller that wants updatedAt to move has to pass it.
  EXPECT_EQ(t2.updatedAt, t.updatedAt);

  CashDay day{.id = "d", .date = DateTime::local(2026, 3, 5), .opening = 100, .counted = 90};
  EXPECT_EQ(day.copyWith({.opening = 5}).counted, 90);
  EXPECT_EQ(day.copyWith({.counted = std::nullopt}).counted, std::nullopt);
  EXPECT_EQ(day.copyWith({.counted = 7}).date, day.date);
}

// ---------------------------------------------------------------- column maps

using test::keys;

TEST(RowColumnsTest, NullableNullsLeftOutOnlyWhenAsked) {
  const Item item = sampleItem();
  // The lists are compared in order, so this fixes the sequence of the columns as well as which
  // ones are there.
  EXPECT_EQ(keys(item.toColumns(true)), (std::vector<std::string>{"id", "created_at", "updated_at", "name_en",
                                                                  "name_ml", "opening_stock", "opening_rate"}));
  const ColumnMap all = item.toColumns(false);
  EXPECT_EQ(keys(all), (std::vector<std::string>{"id", "created_at", "updated_at", "deleted_at", "name_en", "name_ml",
                                                 "code", "opening_stock", "opening_rate"}));
  // A default SqlValue stands for SQL null: the column is present and holds null, unlike a column
  // that is left out.
  EXPECT_EQ(*findColumn(all, "deleted_at"), SqlValue{});
  EXPECT_EQ(*findColumn(all, "code"), SqlValue{});
  EXPECT_EQ(*findColumn(all, "created_at"), SqlValue{int64_t{1000}});
  // The type counts as well as the number: the stock must be a real 40.0, not an integer 40.
  EXPECT_EQ(*findColumn(all, "opening_stock"), SqlValue{40.0});

  const MarketRate rate{.id = "r", .itemId = "i", .date = DateTime::local(2026, 3, 5), .rate = 1};
  EXPECT_NE(findColumn(rate.toColumns(true), "market"), nullptr);  // empty text is not null
  for (const auto& [k, v] : rate.toColumns(false)) EXPECT_NE(k, "rowid");
}

TEST(RowColumnsTest, ValuesConvertByColumnKind) {
  const Bill bill{.id = "b",
                  .createdAt = DateTime::fromMicros(1'500'999, true),
                  .deletedAt = utcMs(7),
                  .kind = TradeKind::sale,
                  .date = DateTime::local(2026, 3, 5, 10, 15, 30, 750),
                  .lineRounding = LineRounding::floor};
  const ColumnMap m = bill.toColumns(true);
  // 1,500,999 µs is cut to 1500 ms; the last 999 µs do not reach the column.
  EXPECT_EQ(*findColumn(m, "created_at"), SqlValue{int64_t{1500}});
  EXPECT_EQ(*findColumn(m, "deleted_at"), SqlValue{int64_t{7}});
  EXPECT_EQ(*findColumn(m, "kind"), SqlValue{std::string("sale")});
  EXPECT_EQ(*findColumn(m, "line_rounding"), SqlValue{std::string("floor")});
  // Unlike created_at, date is stored in whole seconds, so the 750 ms are lost. Mixing up the two
  // units would put dates off by a factor of 1000.
  EXPECT_EQ(*findColumn(m, "date"), SqlValue{DateTime::local(2026, 3, 5, 10, 15, 30).secondsSinceEpoch()});
  EXPECT_EQ(findColumn(m, "party_id"), nullptr);

  const Account a{.id = "a", .kind = AccountKind::bank, .archived = true};
  EXPECT_EQ(*findColumn(a.toColumns(true), "archived"), SqlValue{int64_t{1}});
  EXPECT_EQ(*findColumn(a.toColumns(true), "kind"), SqlValue{std::string("bank")});

  const Payment p{.id = "p", .billId = "b", .direction = PaymentDirection::paid};
  // account_id and note were not given but still appear, so their defaults are not null; the null
  // deleted_at drops out.
  EXPECT_EQ(keys(p.toColumns(true)), (std::vector<std::string>{"id", "created_at", "updated_at", "bill_id",
                                                               "account_id", "date", "amount", "direction", "note"}));
}

}  // namespace
}  // namespace kestrava
