#pragma once
// The summary tab's figures of one period of one ledger snapshot, made once: a rebuild for the
// window's size, the language or the backup reminder, or a return to a period already shown on
// the same snapshot, reads them again instead of summing the book anew.
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "domain/report_period.h"
#include "logic/ledger_state.h"

namespace kestrava {

struct PeriodFigures {
  LedgerState state;
  std::optional<DateRange> range;
  PeriodSummary summary;
  std::vector<StockLoss> losses;      // the period's, newest first
  Paise receivable = 0, payable = 0;  // what parties owe the trader, and what the trader owes them
  const CostBook* book = nullptr;     // the reports they were made from
};

// The figures of the last few periods shown, all of one snapshot and its reports.
class FiguresCache {
 public:
  // The five periods of the bar, and a few custom ranges.
  static constexpr size_t kKept = 8;

  // `letGo` takes the snapshot of figures dropped, to free it elsewhere.
  explicit FiguresCache(std::function<void(LedgerState)> letGo) : letGo_(std::move(letGo)) {}

  // The figures of `range` on `state`, kept ones when they were made on the same snapshot with
  // the same reports; another snapshot, or reports the snapshot took since, drop all kept ones.
  // The answer lives until the next call or drop().
  const PeriodFigures& figuresFor(const LedgerState& state, const std::optional<DateRange>& range);
  // Drops every kept period; their snapshot goes to `letGo`.
  void drop();
  size_t kept() const { return figures_.size(); }

 private:
  std::function<void(LedgerState)> letGo_;
  std::deque<PeriodFigures> figures_;  // the last asked for first
};

// The losses with a row on the losses card (a loss whose item is gone still counts in `total`,
// but has no row); `total` is the sum of their costs in `state`'s cost book.
std::vector<StockLoss> lossRowsOf(const LedgerState& state, const std::vector<StockLoss>& losses, Paise* total);

}  // namespace kestrava
