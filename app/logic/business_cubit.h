#pragma once
// The business name, phone and place, kept in the shop settings row.
#include <QMetaObject>

#include <string>

#include <qcoro/qcorotask.h>

#include "logic/shop_settings_store.h"
#include "logic/state_holder.h"

namespace kestrava {

// No value equality on purpose: every stored version is published, also an equal one.
struct BusinessInfo {
  std::string businessName;
  std::string phone;
  std::string place;
  static BusinessInfo of(const ShopSetting& row) { return {row.businessName, row.phone, row.place}; }
};

class BusinessCubit : public StateHolder<BusinessInfo> {
  Q_OBJECT
 public:
  explicit BusinessCubit(ShopSettingsStore& store, QObject* parent = nullptr);
  ~BusinessCubit() override;

  // Saves the three columns together, waits, then publishes the value.
  QCoro::Task<> save(BusinessInfo info);
  // Saves only the texts of `info` that differ from `since` (what the editor started from), so a
  // text changed on another device meanwhile is kept; writes nothing when none differs.
  QCoro::Task<> saveChanged(BusinessInfo since, BusinessInfo info);
  void close() override;

 private:
  ShopSettingsStore& store_;
  QMetaObject::Connection sub_;
};

}  // namespace kestrava
