#include "logic/report_carry.h"

#include <future>
#include <optional>
#include <system_error>

namespace kestrava {

ReportCarry::Reports ReportCarry::update(const LedgerLists& lists, std::shared_ptr<const BillChunkIndexes<Trade>> lines,
                                         std::shared_ptr<const BillChunkIndexes<Payment>> payments) {
  Reports out;
  balances_.offerIndexes(std::move(lines), std::move(payments));
  // The first reports of a book: the cost book needs nothing of the balances, so it is made on a
  // thread of its own beside them. Both start from the bills' sums, made once for the two (and
  // kept until the cost book's thread is done with them).
  std::optional<BillSums> sums;
  std::future<CostBook> first;
  if (!book_) {
    sums.emplace(lists.bills, lists.trades, BillSums::Totals::later);
    try {
      first = std::async(std::launch::async, [&lists, &sums, runs = checkpointRuns_] {
        return buildCostBook(*sums, lists.items, lists.bills, lists.trades, lists.losses, runs);
      });
    } catch (const std::system_error&) {
      // No thread to be had: made after the balances below.
    }
  }
  try {
    // The cost book needs no totals, so they are summed beside it.
    if (sums) sums->sumTotals(lists.bills, lists.trades);
    out.balances = balances_.update(lists.parties, lists.bills, lists.trades, lists.payments, sums ? &*sums : nullptr);
  } catch (...) {
    if (first.valid()) first.wait();  // it reads the lists
    throw;
  }
  if (first.valid()) {
    book_ = std::make_shared<const CostBook>(first.get());
  } else if (!book_ || !book_->madeFrom(lists.items, lists.bills, lists.trades, lists.losses)) {
    book_ = std::make_shared<const CostBook>(
        book_  ? carryCostBook(*book_, lists.items, lists.bills, lists.trades, lists.losses, balances_.billIndex(),
                               balances_.lineIndex())
        : sums ? buildCostBook(*sums, lists.items, lists.bills, lists.trades, lists.losses, checkpointRuns_)
               : buildCostBook(lists.items, lists.bills, lists.trades, lists.losses, checkpointRuns_));
  }
  out.book = book_;
  return out;
}

}  // namespace kestrava
