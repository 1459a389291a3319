#pragma once
// The keys that are unique among a book table's live rows, besides the id: an item's code, a cash
// day's date, an account's balance of a day. Rows of the other tables can clash by id only.
#include <QJsonObject>
#include <QJsonValue>

#include <optional>
#include <string_view>
#include <vector>

namespace kestrava::sync_rows {

// The columns that together are unique among the table's live rows; empty for a table without
// such a key.
const std::vector<std::string_view>& uniqueKey(std::string_view table);
// The key's values of a wire row; none when the table has no key, the row is deleted or a key
// column is null or missing (such a row takes no part in the key).
std::optional<std::vector<QJsonValue>> uniqueKeyOf(std::string_view table, const QJsonObject& wire);

}  // namespace kestrava::sync_rows
