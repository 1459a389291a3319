#include "logic/report_carry.h"

#include <future>
#include <system_error>

namespace kestrava {

ReportCarry::Reports ReportCarry::update(const LedgerLists& lists) {
  Reports out;
  // The first reports of a book: the cost book needs nothing of the balances, so it is made on a
  // thread of its own beside them.
  std::future<CostBook> first;
  if (!book_) {
    try {
      first = std::async(std::launch::async, [&lists, runs = checkpointRuns_] {
        return buildCostBook(lists.items, lists.bills, lists.trades, lists.losses, runs);
      });
    } catch (const std::system_error&) {
      // No thread to be had: made after the balances below.
    }
  }
  try {
    out.balances = balances_.update(lists.parties, lists.bills, lists.trades, lists.payments);
  } catch (...) {
    if (first.valid()) first.wait();  // it reads the lists
    throw;
  }
  if (first.valid()) {
    book_ = std::make_shared<const CostBook>(first.get());
  } else if (!book_ || !book_->madeFrom(lists.items, lists.bills, lists.trades, lists.losses)) {
    book_ = std::make_shared<const CostBook>(
        book_ ? carryCostBook(*book_, lists.items, lists.bills, lists.trades, lists.losses, balances_.billIndex(),
                              balances_.lineIndex())
              : buildCostBook(lists.items, lists.bills, lists.trades, lists.losses, checkpointRuns_));
  }
  out.book = book_;
  return out;
}

}  // namespace kestrava
