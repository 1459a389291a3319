#include "logic/report_carry.h"

namespace kestrava {

ReportCarry::Reports ReportCarry::update(const LedgerLists& lists) {
  Reports out;
  out.balances = balances_.update(lists.parties, lists.bills, lists.trades, lists.payments);
  if (!book_ || !book_->madeFrom(lists.items, lists.bills, lists.trades, lists.losses)) {
    book_ = std::make_shared<const CostBook>(
        book_ ? carryCostBook(*book_, lists.items, lists.bills, lists.trades, lists.losses, balances_.billIndex(),
                              balances_.lineIndex())
              : buildCostBook(lists.items, lists.bills, lists.trades, lists.losses, checkpointRuns_));
  }
  out.book = book_;
  return out;
}

}  // namespace kestrava
