#pragma once
// Market rates by day and the hints that speed up typing a purchase.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/id_index.h"
#include "base/row_list.h"
#include "domain/ledger_math.h"
#include "domain/rows.h"

namespace kestrava {

// The item's rate of the day's calendar date with the latest date (first in list order on a
// tie), or nullptr. Results point into `rates`.
const MarketRate* rateOn(const std::string& itemId, const RowList<MarketRate>& rates, const DateTime& day);
template <typename L>
requires TemporaryRows<L, MarketRate>
const MarketRate* rateOn(const std::string&, L&&, const DateTime&) = delete;
// The item's latest rate dated before local midnight that begins the day, or nullptr.
const MarketRate* rateBefore(const std::string& itemId, const RowList<MarketRate>& rates, const DateTime& day);
template <typename L>
requires TemporaryRows<L, MarketRate>
const MarketRate* rateBefore(const std::string&, L&&, const DateTime&) = delete;
// Item id -> its latest rate row.
IdIndex<MarketRate> latestRates(const RowList<MarketRate>& rates);
// Items with a code and no rate on the day, in list order.
std::vector<Item> ratesMissing(const RowList<Item>& items, const RowList<MarketRate>& rates, const DateTime& day);
// The latest market rate, else the rate of the item's latest purchase line; none otherwise.
std::optional<int64_t> suggestedRate(const std::string& itemId, const IdIndex<MarketRate>& latest,
                                     const RowList<Bill>& bills, const RowList<Trade>& lines);
// (item id, rate) of the items on the party's last purchase that were paid off the market rate.
std::vector<std::pair<std::string, int64_t>> farmerRateHints(const std::string& partyId, const RowList<Bill>& bills,
                                                             const RowList<Trade>& lines,
                                                             const RowList<MarketRate>& rates,
                                                             const std::optional<std::string>& exceptBillId);
// The parties of the latest purchase bills, distinct, at most 5.
std::vector<std::string> recentFarmers(const RowList<Bill>& bills);
// The latest distinct expense notes (trimmed, compared without case), at most 8.
std::vector<std::string> recentExpenseNotes(const RowList<Expense>& expenses);
// Item id -> number of purchase lines.
IdIndex<int64_t> countPurchaseLines(const RowList<Bill>& bills, const RowList<Trade>& lines);
// Items by purchase count, highest first; ties keep list order.
std::vector<Item> mostPurchasedFirst(const RowList<Item>& items, const IdIndex<int64_t>& counts);

}  // namespace kestrava
