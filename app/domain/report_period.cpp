/*
 * Resolves a report period to a half-open date range and adds up purchases, sales, profit and
 * losses inside it. The shorter summarize walks the cost book by position, finding the period's
 * runs by binary search. The longer one hands over to it when the book was made from the same
 * lists, and otherwise walks the bills and looks values up by id. Both pass their figures through
 * addLine and addLoss, so the rules for what counts towards profit live in one place.
 */
#include "domain/report_period.h"

#include <algorithm>
#include <stdexcept>

#include "domain/local_days.h"

namespace kestrava {

std::optional<DateRange> rangeFor(PeriodType type, const DateTime& now, const std::optional<DateRange>& custom) {
  switch (type) {
    case PeriodType::today: {
      DateTime day = dayStart(now);
      return DateRange{day, dayEnd(now)};
    }
    case PeriodType::week: {
      const int weekday = now.civil().weekday;
      DateTime start = dayStart(now);
      DateTime end = start;
      try {
        // Monday is weekday 1, so a Thursday (4) goes back 3 days. Moving by calendar days keeps
        // both ends at local midnight across a clock change.
        start = start.addDays(-(weekday - 1));
        end = start.addDays(7);
      } catch (const std::range_error&) {
        return std::nullopt;  // beyond the calendar the book can hold
      }
      return DateRange{start, end};
    }
    case PeriodType::month: {
      CivilTime c = now.civil();
      try {
        // In December the month passed is 13, which the date arithmetic carries into January of
        // the next year.
        return DateRange{DateTime::local(c.year, c.month, 1), DateTime::local(c.year, c.month + 1, 1)};
      } catch (const std::range_error&) {
        return std::nullopt;
      }
    }
    case PeriodType::custom:
      return custom;
    case PeriodType::all:
      return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// One line's share of a period: its amount, weight and, for a sale, its margin.
void addLine(PeriodSummary& s, ItemSummary* is, bool purchase, Paise amount, double kg, Paise margin) {
  // A purchase leaves profit alone; profit comes from sale margins less losses. A null item still
  // counts in the period's totals, so these can exceed the sum over the items.
  if (purchase) {
    s.purchases = addPaise(s.purchases, amount);
    if (is) {
      is->boughtKg += kg;
      is->bought = addPaise(is->bought, amount);
    }
    return;
  }
  s.sales = addPaise(s.sales, amount);
  s.profit = addPaise(s.profit, margin);
  if (is) {
    is->soldKg += kg;
    is->sold = addPaise(is->sold, amount);
    is->profit = addPaise(is->profit, margin);
  }
}

// A stock loss costs the period its cost, and its item the weight lost.
void addLoss(PeriodSummary& s, const StockLoss& l, Paise cost) {
  s.losses = addPaise(s.losses, cost);
  // The cost is already taken off profit here, so subtracting losses from profit again would count
  // it twice.
  s.profit = subPaise(s.profit, cost);
  if (ItemSummary* is = s.items.find(l.itemId)) {
    is->lostKg += l.kg;
    is->lost = addPaise(is->lost, cost);
    is->profit = subPaise(is->profit, cost);
  }
}

}  // namespace

PeriodSummary summarize(const CostBook& book, const std::optional<DateRange>& range) {
  PeriodSummary s;
  // slot keeps pointers into s.items, so room is reserved first and no item is added after this
  // loop. Entries index slot by number, which ties slot to the order of book.positions.
  s.items.reserve(book.positions.size());
  std::vector<ItemSummary*> slot;
  slot.reserve(book.positions.size());
  for (const auto& [id, pos] : book.positions) {
    ItemSummary& is = s.items[id];
    is.item = pos.item;
    slot.push_back(&is);
  }
  // The bills' runs are by date: the period's lines are one stretch of the book order.
  // The first run dated at or after `t`, from `lo` on.
  auto firstFrom = [&](size_t lo, int64_t t) {
    // Runs before lo are dated before t, and those from hi on at or after it. For dates 10, 20,
    // 20, 30 and t = 20 the result is index 1, the first of the equals.
    size_t hi = book.runs.size();
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (book.runs[mid].date < t) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return lo;
  };
  size_t first = 0, last = book.runs.size();
  if (range) {
    first = firstFrom(0, range->start.microsecondsSinceEpoch());
    // The first run at or after the exclusive end is one past the period. Searching from first
    // makes a range whose end precedes its start come out empty.
    last = firstFrom(first, range->end.microsecondsSinceEpoch());
  }
  for (size_t r = first; r < last; ++r) {
    const CostBook::Run* run = &book.runs[r];
    const bool purchase = run->bill->kind == TradeKind::purchase;
    for (uint32_t k = run->begin; k < run->end; ++k) {
      const CostBook::Entry& e = book.order[k];
      const Paise amount = book.lineValues.at(e.place);
      const double kg = netKg(*e.line);
      ItemSummary* is = e.item >= 0 ? slot[static_cast<size_t>(e.item)] : nullptr;
      // A sale without a recorded margin adds to sales but gives 0 profit.
      const Paise margin = !purchase && book.saleMargins.hasAt(e.place) ? book.saleMargins.at(e.place) : 0;
      addLine(s, is, purchase, amount, kg, margin);
    }
  }
  size_t place = 0;
  for (const StockLoss& l : book.losses) {
    // The position advances before any skip, because lossCosts is indexed by place in the full
    // list, deleted losses included.
    const size_t here = place++;
    if (l.deletedAt || (range && !range->contains(l.date))) continue;
    addLoss(s, l, book.lossCosts.hasAt(here) ? book.lossCosts.at(here) : 0);
  }
  return s;
}

PeriodSummary summarize(const RowList<Item>& items, const RowList<Bill>& bills, const RowList<Trade>& lines,
                        const CostBook& book, const std::optional<DateRange>& range, const RowList<StockLoss>& losses) {
  if (book.madeFrom(items, bills, lines, losses)) return summarize(book, range);
  PeriodSummary s;
  s.items.reserve(items.size());
  // Items without trades still get an entry, and of items sharing an id the first is kept.
  for (const Item& item : items)
    if (!s.items.contains(item.id)) s.items[item.id].item = item;

  for (const BillLine& bl : billLines(bills, lines)) {
    if (range && !range->contains(bl.bill->date)) continue;
    const Trade& t = *bl.line;
    // A line the book has no value for is priced from its own figures and its bill's rounding.
    const Paise* known = book.lineValues.find(t.id);
    const Paise amount = known ? *known : lineAmount(t, bl.bill->lineRounding);
    const bool purchase = bl.bill->kind == TradeKind::purchase;
    addLine(s, s.items.find(t.itemId), purchase, amount, netKg(t), purchase ? 0 : book.saleMargins.valueOr(t.id, 0));
  }
  for (const StockLoss& l : losses) {
    if (l.deletedAt || (range && !range->contains(l.date))) continue;
    addLoss(s, l, book.lossCosts.valueOr(l.id, 0));
  }
  return s;
}

}  // namespace kestrava
