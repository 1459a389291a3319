#pragma once
// The shop's bag deduction rule, kept in the shop settings row.
#include <QMetaObject>

#include <qcoro/qcorotask.h>

#include "domain/ledger_math.h"
#include "logic/shop_settings_store.h"
#include "logic/state_holder.h"

namespace kestrava {

class BagRuleCubit : public StateHolder<BagRule> {
  Q_OBJECT
 public:
  explicit BagRuleCubit(ShopSettingsStore& store, QObject* parent = nullptr);
  ~BagRuleCubit() override;

  // Saves the four bag columns, waits for the write, then publishes the rule.
  QCoro::Task<> save(BagRule rule);
  void close() override;

  // The row's rule when valid, else the standard rule.
  static BagRule of(const ShopSetting& row);

 private:
  ShopSettingsStore& store_;
  QMetaObject::Connection sub_;
};

}  // namespace kestrava
