/*
 * Checks that SlimOptional behaves like std::optional although it takes no more room than the
 * value it holds. One template runs the same comparisons over a list of values and is used for ids
 * and for instants. The tests around it cover assignment, reset and conversion, and then how a
 * bill shows, stores and compares a missing field.
 */
#include "base/id.h"
#include "domain/date_time.h"
#include "domain/rows.h"

#include <gtest/gtest.h>

#include <compare>
#include <optional>
#include <string>
#include <vector>

using namespace kestrava;

namespace {

// Every pair of values must compare, order, hash and convert exactly as std::optional does.
template <typename T>
void behavesAsStdOptional(const std::vector<std::optional<T>>& values) {
  // The inner loop walks the same list, so each value also meets itself and none meets none.
  for (const auto& a : values) {
    const SlimOptional<T> sa(a);
    EXPECT_EQ(sa.has_value(), a.has_value());
    EXPECT_EQ(static_cast<std::optional<T>>(sa), a);
    EXPECT_EQ(sa == std::nullopt, !a.has_value());
    if (a) {
      EXPECT_TRUE(sa == *a);
      EXPECT_EQ(*sa, *a);
      EXPECT_EQ(sa.value(), *a);
    } else {
      EXPECT_THROW((void)sa.value(), std::bad_optional_access);
    }
    for (const auto& b : values) {
      const SlimOptional<T> sb(b);
      EXPECT_EQ(sa == sb, a == b);
      // Ordering is only checked for types that have a three-way comparison; for others the call
      // would not compile.
      if constexpr (std::three_way_comparable<T>) {
        EXPECT_EQ(sa <=> sb, a <=> b);
      }
      // Only equal values must share a hash. Different ones may collide, so nothing is asked of
      // them.
      if (a == b) {
        EXPECT_EQ(std::hash<SlimOptional<T>>()(sa), std::hash<SlimOptional<T>>()(sb));
      }
    }
  }
}

}  // namespace

TEST(SlimOptional, AnOptionalIdIsAnIdsSizeAndActsAsStdOptional) {
  // Equal sizes leave no room for a separate flag, so none has to be told apart within the value's
  // own bytes.
  static_assert(sizeof(OptionalId) == sizeof(Id));
  // The empty text is a value, not none.
  behavesAsStdOptional<Id>({std::nullopt, Id(""), Id("a"), Id("b"), Id("0f8c2b6e-6a7d-4c1e-9a55-3f1d2e4b7a90")});

  OptionalId party;
  EXPECT_FALSE(party);
  EXPECT_EQ(party.value_or(Id("walk-in")), "walk-in");
  party = std::string("p-1");
  EXPECT_TRUE(party);
  EXPECT_TRUE(party == "p-1");
  EXPECT_FALSE(party == "p-2");
  const std::optional<std::string> asText = party;
  EXPECT_EQ(asText, "p-1");
  party.reset();
  // Text from before the reset must not show through in a comparison.
  EXPECT_FALSE(party == "p-1");
  EXPECT_EQ(static_cast<std::optional<std::string>>(party), std::nullopt);
}

TEST(SlimOptional, AnOptionalInstantKeepsTheWholeRangeAndBothZones) {
  static_assert(sizeof(OptionalDateTime) == sizeof(DateTime));
  // The ends of the range are the values most easily mixed up with whatever marks none, so both
  // must come back as real instants.
  const DateTime farthest = DateTime::fromMicros(-DateTime::kMaxMicros, true);
  behavesAsStdOptional<DateTime>({std::nullopt, DateTime(), DateTime::fromMicros(0, false), farthest,
                                  DateTime::fromMicros(DateTime::kMaxMicros, false),
                                  DateTime::utc(2026, 3, 5, 10, 15, 30, 750)});
  OptionalDateTime deleted(farthest);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(deleted->microsecondsSinceEpoch(), -DateTime::kMaxMicros);
  deleted = std::nullopt;
  EXPECT_FALSE(deleted);
}

TEST(SlimOptional, RowsShowAndStoreNoneAsNull) {
  Bill b;
  b.id = "b-1";
  b.partyId = std::nullopt;
  b.visitId = std::string("v-1");
  EXPECT_NE(toText(b).find("partyId: null"), std::string::npos);
  EXPECT_NE(toText(b).find("deletedAt: null"), std::string::npos);
  EXPECT_NE(toText(b).find("visitId: v-1"), std::string::npos);
  // With false, every missing field is a column holding null; with true, such columns are left
  // out, so findColumn returns a null pointer.
  const ColumnMap all = rowColumns(b, false);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*findColumn(all, "party_id")));
  EXPECT_EQ(std::get<std::string>(*findColumn(all, "visit_id")), "v-1");
  const ColumnMap present = rowColumns(b, true);
  EXPECT_EQ(findColumn(present, "party_id"), nullptr);
  EXPECT_EQ(findColumn(present, "deleted_at"), nullptr);

  Bill same = b;
  EXPECT_EQ(same, b);
  EXPECT_EQ(std::hash<Bill>()(same), std::hash<Bill>()(b));
  same.partyId = std::string("");  // an empty id is not the same as none
  EXPECT_NE(same, b);
}
