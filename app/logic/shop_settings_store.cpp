/*
 * Starts from values built out of preferences, then reads the stored row at once and again after
 * updates of its table. A row with a non-zero update stamp replaces the current values and is
 * broadcast. Saving only writes: the new values become current through the watch and the read it
 * starts, not in save itself. Closing cancels the watch and drops the result of a read still under
 * way.
 */
#include "logic/shop_settings_store.h"

#include <QPointer>

#include "data/app_database.h"
#include "data/settings_rows.h"
#include "logic/logging.h"

namespace kestrava {

namespace {
const char* const kLegacyKeys[] = {"businessName",   "businessPhone",    "businessPlace", "bagRuleSmall",
                                   "bagRulePerUnit", "bagRuleThreshold", "bagRuleUnit",   "lineRounding"};
}

ShopSetting ShopSettingsStore::fromPrefs(const Preferences& prefs) {
  auto text = [&](const char* key) {
    return prefs.getString(QString::fromLatin1(key)).value_or(QString()).toStdString();
  };
  auto real = [&](const char* key, double fallback) {
    return prefs.getDouble(QString::fromLatin1(key)).value_or(fallback);
  };
  ShopSetting s;
  s.id = kShopSettingsId;
  s.createdAt = DateTime::utcFromMillis(0);
  s.updatedAt = DateTime::utcFromMillis(0);
  s.businessName = text("businessName");
  s.phone = text("businessPhone");
  s.place = text("businessPlace");
  s.bagSmall = real("bagRuleSmall", 0.1);
  s.bagPerUnit = real("bagRulePerUnit", 0.2);
  s.bagThreshold = real("bagRuleThreshold", 40);
  s.bagUnit = real("bagRuleUnit", 50);
  // Only the exact text "none" turns rounding off; a missing key or any other text gives floor.
  s.lineRounding = prefs.getString(QStringLiteral("lineRounding")) == QStringLiteral("none") ? LineRounding::none
                                                                                             : LineRounding::floor;
  return s;
}

bool ShopSettingsStore::anyLegacyKey(const Preferences& prefs) {
  for (const char* k : kLegacyKeys)
    if (prefs.contains(QString::fromLatin1(k))) return true;
  return false;
}

ShopSettingsStore::ShopSettingsStore(AppDatabase& db, const Preferences& prefs, QObject* parent)
    : QObject(parent), db_(db), current_(fromPrefs(prefs)), legacy_(anyLegacyKey(prefs)) {
  // Watching begins before the first read, so a write landing between the two is not missed.
  sub_ = db_.onTablesUpdated({"shop_settings"}, [this](const std::set<std::string>&) { readRow(); });
  readRow();
}

ShopSettingsStore::~ShopSettingsStore() { sub_.cancel(); }

void ShopSettingsStore::close() {
  sub_.cancel();
  closed_ = true;
}

void ShopSettingsStore::readRow() {
  if (closed_) return;
  // One read runs at a time. Three updates during a read set the same flag and lead to one more
  // read, which sees them all.
  if (reading_) {
    again_ = true;
    return;
  }
  reading_ = true;
  again_ = false;
  readRowTask();
}

QCoro::Task<> ShopSettingsStore::readRowTask() {
  // The store can be deleted while the read is awaited, so members are touched only after this
  // pointer is checked. It is checked again after onRow, whose listeners may close or delete the
  // store.
  QPointer<ShopSettingsStore> self(this);
  // The outer optional is empty when the read failed, the inner one when the table has no row.
  std::optional<std::optional<ShopSetting>> got;
  try {
    auto task = db_.read(settings_rows::readShopSettings);
    got = co_await std::move(task);
  } catch (const std::exception& e) {
    // A failed read changes nothing.
    qCWarning(lcLogic, "Shop settings: reading the row failed: %s", e.what());
  } catch (...) {
    qCWarning(lcLogic, "Shop settings: reading the row failed");
  }
  if (!self || self->closed_) co_return;
  self->reading_ = false;
  if (got) self->onRow(*got);
  if (self && !self->closed_ && self->again_) self->readRow();
}

void ShopSettingsStore::onRow(const std::optional<ShopSetting>& row) {
  if (!row) return;
  // Stamp 0 means no save has reached the row, so its values are not taken over and those from
  // preferences stay current.
  if (row->updatedAt.millisecondsSinceEpoch() != 0) {
    current_ = *row;
    emit changes(current_);
    return;
  }
  // The untouched seed: carry earlier builds' values into it, once written the watch reports it.
  if (legacy_) saveLegacy(current_);
}

// The row is taken by value, as current_ may be replaced while the write is awaited.
QCoro::Task<> ShopSettingsStore::saveLegacy(ShopSetting row) {
  try {
    auto task = save(row.toCompanion());
    co_await std::move(task);
  } catch (const std::exception& e) {
    // Not awaited by anyone; a failure leaves the book as it was.
    qCWarning(lcLogic, "Shop settings: carrying over earlier settings failed: %s", e.what());
  } catch (...) {
    qCWarning(lcLogic, "Shop settings: carrying over earlier settings failed");
  }
}

QCoro::Task<> ShopSettingsStore::save(ShopSettingsCompanion row) {
  const int64_t stamp = nowMs();
  auto task = db_.transaction([row, stamp](Connection& c) { return settings_rows::updateShopSettings(c, row, stamp); });
  const int64_t changed = co_await std::move(task);
  if (changed == 0) throw ShopSettingsMissing();
}

}  // namespace kestrava
