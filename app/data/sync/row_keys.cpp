/*
 * Names the columns that identify a live row besides its id, and reads their values from a wire
 * row in the same order, so two results for one table can be compared position by position.
 */
#include "data/sync/row_keys.h"

namespace kestrava::sync_rows {

const std::vector<std::string_view>& uniqueKey(std::string_view table) {
  static const std::vector<std::string_view> code{"code"}, date{"date"}, accountDay{"account_id", "date"}, none;
  if (table == "items") return code;
  if (table == "cash_days") return date;
  if (table == "account_balances") return accountDay;
  return none;
}

std::optional<std::vector<QJsonValue>> uniqueKeyOf(std::string_view table, const QJsonObject& wire) {
  const auto& columns = uniqueKey(table);
  // A missing deleted_at counts as live, just like null.
  const QJsonValue deleted = wire.value(QLatin1String("deleted_at"));
  if (columns.empty() || !(deleted.isNull() || deleted.isUndefined())) return std::nullopt;
  std::vector<QJsonValue> out;
  for (std::string_view column : columns) {
    const QJsonValue v = wire.value(QLatin1String(column.data(), static_cast<qsizetype>(column.size())));
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    out.push_back(v);
  }
  return out;
}

}  // namespace kestrava::sync_rows
