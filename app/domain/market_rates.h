#pragma once
// Market rates by day and the hints that speed up typing a purchase.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/rows.h"
#include "domain/id_index.h"
#include "domain/ledger_math.h"

namespace kestrava {

// The item's rate of the day's calendar date with the latest date (first in list order on a
// tie), or nullptr. Results point into `rates`.
const MarketRate* rateOn(const std::string& itemId, const std::vector<MarketRate>& rates, const DateTime& day);
// The item's latest rate dated before local midnight that begins the day, or nullptr.
const MarketRate* rateBefore(const std::string& itemId, const std::vector<MarketRate>& rates, const DateTime& day);
// Item id -> its latest rate row.
IdIndex<MarketRate> latestRates(const std::vector<MarketRate>& rates);
// Items with a code and no rate on the day, in list order.
std::vector<Item> ratesMissing(const std::vector<Item>& items, const std::vector<MarketRate>& rates,
                               const DateTime& day);
// The latest market rate, else the rate of the item's latest purchase line; none otherwise.
std::optional<int64_t> suggestedRate(const std::string& itemId, const IdIndex<MarketRate>& latest,
                                     const std::vector<Bill>& bills, const std::vector<Trade>& lines);
// (item id, rate) of the items on the party's last purchase that were paid off the market rate.
std::vector<std::pair<std::string, int64_t>> farmerRateHints(const std::string& partyId,
                                                             const std::vector<Bill>& bills,
                                                             const std::vector<Trade>& lines,
                                                             const std::vector<MarketRate>& rates,
                                                             const std::optional<std::string>& exceptBillId);
// The parties of the latest purchase bills, distinct, at most 5.
std::vector<std::string> recentFarmers(const std::vector<Bill>& bills);
// The latest distinct expense notes (trimmed, compared without case), at most 8.
std::vector<std::string> recentExpenseNotes(const std::vector<Expense>& expenses);
// Item id -> number of purchase lines.
IdIndex<int64_t> countPurchaseLines(const std::vector<Bill>& bills, const std::vector<Trade>& lines);
// Items by purchase count, highest first; ties keep list order.
std::vector<Item> mostPurchasedFirst(const std::vector<Item>& items, const IdIndex<int64_t>& counts);

}  // namespace kestrava
