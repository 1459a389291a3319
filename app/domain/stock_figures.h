#pragma once
// Figures of one item's stock outside the cost book's walk: its kilograms at the end of a day
// (stockOn, declared with the cost book), its average cost, and its losses.
#include <string>
#include <unordered_map>

#include "domain/cost_book.h"

namespace kestrava {

// Paise per kg of the stock, rounded half away from zero; 0 without stock.
Paise averageCost(const StockPosition& p);

struct ItemLosses {
  double kg = 0;
  Paise cost = 0;
};
// Every item's losses of all time, by item id, in one pass over the book's losses; `costs` are the
// cost book's costs of them (a loss without one adds its weight only).
std::unordered_map<std::string, ItemLosses> lossesByItem(const RowList<StockLoss>& losses,
                                                         const PlacedAmounts<StockLoss>& costs);

}  // namespace kestrava
