#pragma once
// What the trades list shows before any row is worded: the bills of a period and kind, newest
// first, and the rows they make (a header before each day, a row per purchase bill, a row per
// line of a sale) with each row's count of subtitle lines.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/big_vector.h"
#include "base/row_list.h"
#include "domain/local_days.h"
#include "domain/report_period.h"
#include "domain/rows.h"

namespace kestrava::trades {

struct ShownBill {
  int64_t day;  // dateKey of the bill's date
  int64_t created;
  const Bill* bill;
};

// Whole-book arrays of them: fresh memory is what a walk of the book spends most on otherwise.
using ShownBills = BigVector<ShownBill>;

// Newest day first; within a day the bill created later first, then the larger id.
inline bool newer(const ShownBill& a, const ShownBill& b) {
  if (a.day != b.day) return a.day > b.day;
  if (a.created != b.created) return a.created > b.created;
  return b.bill->id < a.bill->id;
}

// The bills of the range and kind, each with its calendar day, so ordering compares integers
// only, save for the rare tie of two bills made in the same microsecond.
ShownBills billsShown(const RowList<Bill>& bills, const std::optional<DateRange>& range, std::optional<TradeKind> kind);

// Newest first, as `newer` orders them: by day first (a book has few days against its bills),
// then each day's bills among themselves.
void orderNewestFirst(ShownBills& shown);

// One row of the trades list before it is built: a day header, a purchase bill, or one line of
// a sale; it points into a ledger snapshot that its maker keeps.
struct RowStub {
  const Bill* bill = nullptr;
  const Trade* line = nullptr;  // none for a header or a purchase bill
  bool header = false;
  bool operator==(const RowStub&) const = default;
};

// The line count of a day header's row.
inline constexpr int kHeaderLines = -1;

// The rows made so far, and the day the last one is of.
struct RowsMade {
  std::shared_ptr<std::vector<RowStub>> stubs = std::make_shared<std::vector<RowStub>>();
  std::vector<int> lines;  // per row its subtitle lines, kHeaderLines for a header
  int64_t day = std::numeric_limits<int64_t>::min();
  std::optional<DayWindow> window;
  std::vector<std::string> expanded;  // purchase bills shown with their lines
};

// Appends the rows of the bills [from, to): a header before each new day, a purchase bill, or
// one row per line of a sale. `of` answers a bill's lines (by id) and payments.
template <typename Of>
void appendRows(RowsMade& r, const ShownBill* from, const ShownBill* to, const Of& of) {
  for (const ShownBill* x = from; x != to; ++x) {
    const Bill* bill = x->bill;
    if (x->day != r.day) {
      r.day = x->day;
      r.window.emplace(bill->date);
      r.stubs->push_back({bill, nullptr, true});
      r.lines.push_back(kHeaderLines);
    }
    const bool paid = !of.paymentsOf(bill->id).empty();
    if (bill->kind == TradeKind::purchase) {
      const bool open = std::find(r.expanded.begin(), r.expanded.end(), bill->id) != r.expanded.end();
      // The entry time shows when the bill was made on its own day (as timeAndNote has it).
      const bool time = r.window->contains(bill->createdAt.toLocal());
      int lines = 1 + ((time || !bill->note.empty()) ? 1 : 0);
      if (open) lines += static_cast<int>(of.linesOf(bill->id).size()) + (bill->roundOff != 0) + paid;
      r.stubs->push_back({bill, nullptr, false});
      r.lines.push_back(lines);
    } else {
      const auto& lines = of.linesOf(bill->id);
      for (size_t i = 0; i < lines.size(); ++i) {
        // The rate line and the party line; the last line adds the round-off and paid-now lines.
        const bool last = i + 1 == lines.size();
        r.stubs->push_back({bill, lines[i], false});
        r.lines.push_back(2 + (last ? (bill->roundOff != 0) + paid : 0));
      }
    }
  }
}

}  // namespace kestrava::trades
