#pragma once
// What the ledger's writes answer besides their rows, for the holder's callers that never see
// the statements behind them (data/ledger_store.h).
#include <stdexcept>
#include <string>

namespace kestrava {

// A rewrite of a bill that is no longer live: nothing was written.
class BillGoneError : public std::runtime_error {
 public:
  explicit BillGoneError(const std::string& billId)
      : std::runtime_error("the bill " + billId + " is no longer in the book"), billId_(billId) {}
  const std::string& billId() const { return billId_; }

 private:
  std::string billId_;
};

// What an edit from a form did: written, or nothing because the row is no longer live (deleted
// here or by sync since the form read it).
enum class RowEdit { written, gone };

}  // namespace kestrava
