#pragma once
// What each party and the trader owe each other: balances (positive when the party owes the
// trader), the party's ledger with its running balance, and statements for a range.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/bill_index.h"

#include "base/id_index.h"
#include "base/row_list.h"
#include "domain/ledger_math.h"
#include "domain/report_period.h"
#include "domain/rows.h"

namespace kestrava {

enum class Owes { party, trader, settled };
Owes owesOf(Paise balance);

struct ReceivablePayable {
  Paise toReceive = 0;
  Paise toPay = 0;
  bool operator==(const ReceivablePayable&) const = default;
};

struct LedgerLine {
  DateTime date;
  Paise change = 0;
  std::optional<Bill> bill;        // a bill entry
  std::vector<Trade> lines;        // the bill's lines by line id
  std::vector<Payment> payments;   // the bill's payments
  std::optional<Payment> payment;  // a payment not tied to a bill
  Paise balance = 0;               // running balance after this entry
};

struct PartyStatement {
  Paise opening = 0;
  std::vector<LedgerLine> lines;
  Paise closing = 0;
};

// Party id -> balance, one entry per party given.
IdIndex<Paise> partyBalances(const RowList<Party>& parties, const RowList<Bill>& bills, const RowList<Trade>& lines,
                             const RowList<Payment>& payments);
// Party balances carried from one set of lists to the next: only the bills whose row, lines or
// payments changed are summed again, the rest is kept per bill and per party. Answers what
// partyBalances answers. Not for use from two threads at once.
class BalanceCarry {
 public:
  // `made`, when given, holds the sums of these bills and lines, made once for the cost book too;
  // an update that sums every bill takes its id table (slotOf) and reads the rest.
  std::shared_ptr<const IdIndex<Paise>> update(const RowList<Party>& parties, const RowList<Bill>& bills,
                                               const RowList<Trade>& lines, const RowList<Payment>& payments,
                                               BillSums* made = nullptr);
  // Bill indexes of the next update's lines and payments made elsewhere (the holder's worker
  // makes them as it reads): taken instead of making the same again when they match the lists.
  void offerIndexes(std::shared_ptr<const BillChunkIndexes<Trade>> lines,
                    std::shared_ptr<const BillChunkIndexes<Payment>> payments) {
    offeredLines_ = std::move(lines);
    offeredPayments_ = std::move(payments);
  }
  // Chunk indexes of the lists of the last update (none before the first).
  const BillChunkIndexes<Bill>* billIndex() const { return billIndex_.get(); }
  const BillChunkIndexes<Trade>* lineIndex() const { return lineIndex_.get(); }

 private:
  struct Sum {
    __int128 sum = 0;
    unsigned __int128 magnitude = 0;  // of every part: below 2^63 the sum never saturated
    void add(Paise v, int sign);
  };
  struct BillPart {
    const Bill* bill;
    Paise change;
  };
  void prime(BillSums* made);
  void addBill(const Bill& b);
  // Bill id -> its part in one flat table of pooled ids, without a node per bill; a taken part
  // leaves its slot empty for the id to come back to.
  class Parts {
   public:
    void clear() {
      slots_.clear();
      parts_.clear();
    }
    // The id table of a whole book's bill sums, each slot a part, none taken yet.
    void adopt(IdRefSlots&& table, size_t count) {
      slots_ = std::move(table);
      parts_.assign(count, BillPart{nullptr, 0});
    }
    // Slot `s` takes `p` unless an earlier bill of its id holds it; false then.
    bool setFirst(uint32_t s, BillPart p) {
      if (parts_[s].bill) return false;
      parts_[s] = p;
      return true;
    }
    BillPart* find(const Id& id) {
      const uint32_t s = slots_.find(id);
      return s == IdSlots::kNone || !parts_[s].bill ? nullptr : &parts_[s];
    }
    // False, leaving the part there, when the id has one.
    bool emplace(const Id& id, BillPart p) {
      const auto [s, added] = slots_.tryEmplace(id, static_cast<uint32_t>(parts_.size()));
      if (added) {
        parts_.push_back(p);
        return true;
      }
      if (parts_[s].bill) return false;
      parts_[s] = p;
      return true;
    }
    void put(const Id& id, BillPart p) {
      if (!emplace(id, p)) *find(id) = p;
    }
    static void erase(BillPart* p) { p->bill = nullptr; }

   private:
    IdRefSlots slots_;
    KeptBigVector<BillPart> parts_;
  };
  void takeBill(BillPart* part);
  void addLoose(const Payment& p, int sign);

  RowList<Party> parties_;
  RowList<Bill> bills_;
  RowList<Trade> lines_;
  RowList<Payment> payments_;
  bool primed_ = false;
  bool unique_ = true;  // bill ids are unique; otherwise every update is a full one
  std::shared_ptr<const BillChunkIndexes<Bill>> billIndex_;
  std::shared_ptr<const BillChunkIndexes<Trade>> lineIndex_;
  std::shared_ptr<const BillChunkIndexes<Payment>> paymentIndex_;
  std::shared_ptr<const BillChunkIndexes<Trade>> offeredLines_;
  std::shared_ptr<const BillChunkIndexes<Payment>> offeredPayments_;
  // Keyed by pooled ids, which bring their hash along: no id text is hashed or copied per bill.
  Parts parts_;                       // keyed by the bill row's own id
  std::unordered_map<Id, Sum> sums_;  // party id -> its bills and loose payments
};

ReceivablePayable receivableAndPayable(const IdIndex<Paise>& balances);

// Bill indexes of the lines and payments given, when the caller holds them: the party's bills
// then find their own rows without a walk over every line and payment.
struct BillRowIndexes {
  const BillChunkIndexes<Trade>* lines = nullptr;
  const BillChunkIndexes<Payment>* payments = nullptr;
};

// The party's bills and its payments without a bill, by date; among equal dates bills come
// before payments, each in list order.
std::vector<LedgerLine> partyLedger(const Party& party, const RowList<Bill>& bills, const RowList<Trade>& lines,
                                    const RowList<Payment>& payments, BillRowIndexes indexes = {});
PartyStatement partyStatement(const Party& party, const RowList<Bill>& bills, const RowList<Trade>& lines,
                              const RowList<Payment>& payments, const std::optional<DateRange>& range,
                              BillRowIndexes indexes = {});

}  // namespace kestrava
