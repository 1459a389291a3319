#pragma once
// The single shop settings row of the book: watched, kept current, broadcast and saved. Values
// of earlier builds' preferences are carried into a book whose row was never written.
#include <QObject>

#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "data/companions.h"
#include "data/database_subscription.h"
#include "domain/rows.h"
#include "logic/preferences.h"

namespace kestrava {

class AppDatabase;

inline constexpr const char* kShopSettingsId = "00000000-0000-7000-8000-000000000200";

// A save that stored nothing (the settings row is missing).
class ShopSettingsMissing : public std::runtime_error {
 public:
  ShopSettingsMissing() : std::runtime_error("the book has no shop settings row; nothing was saved") {}
};

class ShopSettingsStore : public QObject {
  Q_OBJECT
 public:
  ShopSettingsStore(AppDatabase& db, const Preferences& prefs, QObject* parent = nullptr);
  ~ShopSettingsStore() override;

  // The last stored row; the row built from earlier builds' preferences until one arrives.
  const ShopSetting& current() const { return current_; }

  // Writes the present columns (id and createdAt dropped) with updatedAt now. Throws
  // ShopSettingsMissing when no row was changed, and the database's error when the write fails.
  QCoro::Task<> save(ShopSettingsCompanion row);

  // Stops watching; nothing is broadcast afterwards.
  void close();
  bool isClosed() const { return closed_; }

  // The row built from the legacy preference keys (stamps 0).
  static ShopSetting fromPrefs(const Preferences& prefs);
  static bool anyLegacyKey(const Preferences& prefs);

 signals:
  // Each stored version of the row, after it became current.
  void changes(const ShopSetting& row);

 private:
  void readRow();
  QCoro::Task<> readRowTask();
  void onRow(const std::optional<ShopSetting>& row);
  QCoro::Task<> saveLegacy(ShopSetting row);

  AppDatabase& db_;
  ShopSetting current_;
  bool legacy_ = false;
  bool closed_ = false;
  bool reading_ = false;
  bool again_ = false;
  DatabaseSubscription sub_;
};

}  // namespace kestrava
