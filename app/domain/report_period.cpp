#include "domain/report_period.h"

#include <stdexcept>

#include "domain/local_days.h"

namespace kestrava {

std::optional<DateRange> rangeFor(PeriodType type, const DateTime& now,
                                  const std::optional<DateRange>& custom) {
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

PeriodSummary summarize(const RowList<Item>& items, const RowList<Bill>& bills,
                        const RowList<Trade>& lines, const CostBook& book,
                        const std::optional<DateRange>& range, const RowList<StockLoss>& losses) {
  PeriodSummary s;
  s.items.reserve(items.size());
  for (const Item& item : items)
    if (!s.items.contains(item.id)) s.items[item.id].item = item;

  for (const BillLine& bl : billLines(bills, lines)) {
    if (range && !range->contains(bl.bill->date)) continue;
    const Trade& t = *bl.line;
    const Paise* known = book.lineValues.find(t.id);
    const Paise amount = known ? *known : lineAmount(t, bl.bill->lineRounding);
    const double kg = netKg(t);
    ItemSummary* is = s.items.find(t.itemId);
    if (bl.bill->kind == TradeKind::purchase) {
      s.purchases = addPaise(s.purchases, amount);
      if (is) {
        is->boughtKg += kg;
        is->bought = addPaise(is->bought, amount);
      }
    } else {
      const Paise margin = book.saleMargins.valueOr(t.id, 0);
      s.sales = addPaise(s.sales, amount);
      s.profit = addPaise(s.profit, margin);
      if (is) {
        is->soldKg += kg;
        is->sold = addPaise(is->sold, amount);
        is->profit = addPaise(is->profit, margin);
      }
    }
  }
  for (const StockLoss& l : losses) {
    if (l.deletedAt || (range && !range->contains(l.date))) continue;
    const Paise cost = book.lossCosts.valueOr(l.id, 0);
    s.losses = addPaise(s.losses, cost);
    s.profit = subPaise(s.profit, cost);
    if (ItemSummary* is = s.items.find(l.itemId)) {
      is->lostKg += l.kg;
      is->lost = addPaise(is->lost, cost);
      is->profit = subPaise(is->profit, cost);
    }
  }
  return s;
}

}  // namespace kestrava
