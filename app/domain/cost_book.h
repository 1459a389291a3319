#pragma once
// Stock of every item at moving-average cost, the margin of every sale line and the cost of
// every weight loss. Stock may go below zero: weight taken beyond the stock is costed at the
// last known cost and corrected when later purchases bring it in.
#include <optional>
#include <string>
#include <vector>

#include "domain/row_list.h"
#include "domain/rows.h"
#include "domain/id_index.h"
#include "domain/ledger_math.h"

namespace kestrava {

struct StockPosition {
  Item item;
  double kg = 0;    // may be negative
  Paise value = 0;  // cost of the kg in stock; 0 whenever kg is not positive
};

struct CostBook {
  IdIndex<StockPosition> positions;  // item id -> position, for every item given
  IdIndex<Paise> saleMargins;        // sale line id -> value less the cost of the weight sold
  IdIndex<Paise> lineValues;         // line id -> line value (lineValues of the bills)
  IdIndex<Paise> lossCosts;          // loss id -> cost of the lost weight
};

// Nearest paisa, halves away from zero; 0 for a value that is not finite, and saturated at
// the int64 limits.
Paise roundToPaise(double x);

CostBook buildCostBook(const RowList<Item>& items, const RowList<Bill>& bills,
                       const RowList<Trade>& lines, const RowList<StockLoss>& losses);

// The losses that are not deleted, by date then id (pointers into `losses`).
std::vector<const StockLoss*> sortedLosses(const RowList<StockLoss>& losses);
template <typename L>
  requires TemporaryRows<L, StockLoss>
std::vector<const StockLoss*> sortedLosses(L&&) = delete;

// Kilograms of the item in stock at the end of the local calendar day of `day`: opening stock,
// plus purchases, less sales and losses dated before the day ends; `except` leaves one line out.
double stockOn(const std::string& itemId, const DateTime& day, const RowList<Item>& items,
               const RowList<Bill>& bills, const RowList<Trade>& lines,
               const std::optional<std::string>& except, const RowList<StockLoss>& losses);

}  // namespace kestrava
