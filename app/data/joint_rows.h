#pragma once
// The ledger holder's worker-side copy of the live bills, lines and payments, kept up to date
// from a change log of its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/id_chunk_index.h"
#include "base/row_list.h"
#include "data/keyed_rows.h"
#include "data/sqlite.h"
#include "domain/bill_index.h"
#include "domain/rows.h"

namespace kestrava::ledger_store {

// The worker-side copy of the live bills, lines and payments, brought up to date from the rowids
// that temporary triggers record in a change log of its own; touched only inside jobs.
class JointRows {
 public:
  // How a full read goes: the three tables in parts on read-only connections of the same file
  // beside the worker's, all inside one state of the book, or all on the worker's connection.
  enum class Reads { parallel, single };

  // `logName` names the temporary change-log table; one per holder.
  explicit JointRows(std::string logName, Reads reads = Reads::parallel) : log_(std::move(logName)), reads_(reads) {}

  // One read transaction: a bill never shows without the lines and payments committed with it.
  // After a failure the next refresh reads everything afresh.
  void refresh(Connection& c);
  // Stops recording; the next refresh starts over.
  void drop(Connection& c);

  const RowList<Bill>& bills() const { return bills_.published; }
  const RowList<Trade>& trades() const { return trades_.published; }
  const RowList<Payment>& payments() const { return payments_.published; }
  // Bill indexes of the chunks of trades() and payments(), built here so no look-up pays for them.
  const std::shared_ptr<const BillChunkIndexes<Trade>>& lineIndexes() const { return lineIndexes_; }
  const std::shared_ptr<const BillChunkIndexes<Payment>>& paymentIndexes() const { return paymentIndexes_; }
  // Id indexes of the chunks of bills(), trades() and payments(), kept the same way.
  const std::shared_ptr<const IdChunkIndexes<Bill>>& billIds() const { return billIds_; }
  const std::shared_ptr<const IdChunkIndexes<Trade>>& lineIds() const { return lineIds_; }
  const std::shared_ptr<const IdChunkIndexes<Payment>>& paymentIds() const { return paymentIds_; }
  // How many parts the last full read was read in on connections of their own; 0 when it was
  // read on the worker's connection alone (asked so, or a reader could not join the same state).
  int lastParallelParts() const { return lastParallelParts_; }

  // The rowids of a bill's live lines and payments as stored now (the copy corrected by the change
  // log), each ascending; none while there is no copy to trust or the log is long (then scan).
  struct BillRowids {
    std::vector<int64_t> lines;
    std::vector<int64_t> payments;
  };
  std::optional<BillRowids> billRowids(Connection& c, const std::string& billId) const;

 private:
  void createLog(Connection& c);
  void refreshOnce(Connection& c);
  // Reads the three tables whole inside the caller's read transaction on `c`; false, reading
  // nothing, when `mayRetry` and the readers were kept out by a writer about to commit.
  bool loadAll(Connection& c, bool mayRetry);
  enum class PartsRead { done, keptOut, failed };
  PartsRead loadInParts(Connection& c);

  std::string log_;
  bool primed_ = false;
  KeyedRows<Bill> bills_;
  KeyedRows<Trade> trades_;
  KeyedRows<Payment> payments_;
  std::shared_ptr<const BillChunkIndexes<Trade>> lineIndexes_;
  std::shared_ptr<const BillChunkIndexes<Payment>> paymentIndexes_;
  std::shared_ptr<const IdChunkIndexes<Bill>> billIds_;
  std::shared_ptr<const IdChunkIndexes<Trade>> lineIds_;
  std::shared_ptr<const IdChunkIndexes<Payment>> paymentIds_;
  // Indexes of chunks just read in parts, taken up by the next index build.
  BillChunkIndexes<Trade> freshLineIndexes_;
  BillChunkIndexes<Payment> freshPaymentIndexes_;
  IdChunkIndexes<Bill> freshBillIds_;
  IdChunkIndexes<Trade> freshLineIds_;
  IdChunkIndexes<Payment> freshPaymentIds_;
  Reads reads_;
  int lastParallelParts_ = 0;
};

}  // namespace kestrava::ledger_store
