#pragma once
// The report period (today, this week, this month, a custom range or all time) and the
// purchases, sales, profit and losses of a period, counted from the cost book.
#include <optional>
#include <vector>

#include "base/id_index.h"
#include "base/row_list.h"
#include "domain/cost_book.h"
#include "domain/ledger_math.h"
#include "domain/rows.h"

namespace kestrava {

enum class PeriodType { today, week, month, custom, all };

// From start (inclusive) to end (exclusive), both local date-times.
struct DateRange {
  DateTime start;
  DateTime end;
  bool contains(const DateTime& t) const { return !t.isBefore(start) && t.isBefore(end); }
  bool operator==(const DateRange&) const = default;
};

struct ItemSummary {
  Item item;
  double boughtKg = 0;
  double soldKg = 0;
  double lostKg = 0;
  Paise bought = 0;
  Paise sold = 0;
  Paise profit = 0;
  Paise lost = 0;
};

struct PeriodSummary {
  Paise purchases = 0;
  Paise sales = 0;
  Paise profit = 0;
  Paise losses = 0;
  IdIndex<ItemSummary> items;  // one per item given, in list order
};

// The range of a period at `now`; none means no limit. Days and weeks are calendar days
// (local midnight to local midnight), weeks begin on Monday.
std::optional<DateRange> rangeFor(PeriodType type, const DateTime& now, const std::optional<DateRange>& custom);

PeriodSummary summarize(const RowList<Item>& items, const RowList<Bill>& bills, const RowList<Trade>& lines,
                        const CostBook& book, const std::optional<DateRange>& range, const RowList<StockLoss>& losses);
// The same for the lists the book was made from, walking only the period's stretch of the book.
PeriodSummary summarize(const CostBook& book, const std::optional<DateRange>& range);

}  // namespace kestrava
