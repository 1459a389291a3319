/*
 * Sums a ledger snapshot into the figures of one period and keeps recent results until the
 * snapshot or its cost book changes.
 */
#include "logic/dashboard_figures.h"

#include <utility>

namespace kestrava {

const PeriodFigures& FiguresCache::figuresFor(const LedgerState& L, const std::optional<DateRange>& range) {
  // Testing the front entry is enough, because all kept entries share one snapshot and cost book.
  if (!figures_.empty() && (!figures_.front().state.sameAs(L) || figures_.front().book != &L.costBook())) drop();
  for (const PeriodFigures& f : figures_)
    if (f.range == range) return f;
  PeriodFigures f{L, range, L.periodSummary(range), L.lossesIn(range), 0, 0, &L.costBook()};
  for (const auto& [id, bal] : L.balances()) {
    // A balance of 500 adds 500 to receivable; one of -300 adds 300 to payable.
    if (bal > 0)
      f.receivable += bal;
    else
      f.payable -= bal;
  }
  if (figures_.size() >= kKept) figures_.pop_back();
  figures_.push_front(std::move(f));
  return figures_.front();
}

void FiguresCache::drop() {
  if (figures_.empty()) return;
  // The kept periods share one snapshot: the last handle goes elsewhere.
  LedgerState old = std::move(figures_.front().state);
  figures_.clear();
  letGo_(std::move(old));
}

std::vector<StockLoss> lossRowsOf(const LedgerState& L, const std::vector<StockLoss>& losses, Paise* total) {
  *total = 0;
  std::vector<StockLoss> shown;
  for (const StockLoss& l : losses) {
    // A loss without a cost in the book adds nothing to the total but can still have a row.
    if (const Paise* cost = L.costBook().lossCosts.find(l.id)) *total += *cost;
    if (L.item(l.itemId)) shown.push_back(l);
  }
  return shown;
}

}  // namespace kestrava
