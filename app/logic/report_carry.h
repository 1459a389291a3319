#pragma once
// Party balances and the cost book carried from one published state to the next, so that after a
// save only what the change touched is worked out again. Used by one thread at a time.
#include <memory>

#include "domain/cost_book.h"
#include "domain/party_ledger.h"
#include "logic/ledger_state.h"

namespace kestrava {

class ReportCarry {
 public:
  struct Reports {
    std::shared_ptr<const IdIndex<Paise>> balances;
    std::shared_ptr<const CostBook> book;
  };
  explicit ReportCarry(uint32_t checkpointRuns = CostBook::kCheckpointRuns) : checkpointRuns_(checkpointRuns) {}
  // The reports of these lists; the same as partyBalances and buildCostBook make. `lines` and
  // `payments`, when given, are bill indexes of the lists' trades and payments made already.
  Reports update(const LedgerLists& lists, std::shared_ptr<const BillChunkIndexes<Trade>> lines = nullptr,
                 std::shared_ptr<const BillChunkIndexes<Payment>> payments = nullptr);
  // The bill indexes of the last update's trades (none before the first).
  const BillChunkIndexes<Trade>* lineIndexes() const { return balances_.lineIndex(); }

 private:
  BalanceCarry balances_;
  std::shared_ptr<const CostBook> book_;
  uint32_t checkpointRuns_;
};

}  // namespace kestrava
