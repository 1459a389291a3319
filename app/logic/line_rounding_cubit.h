#pragma once
// The shop's default line rounding of new bills, kept in the shop settings row.
#include <QMetaObject>

#include <qcoro/qcorotask.h>

#include "domain/rows.h"
#include "logic/shop_settings_store.h"
#include "logic/state_holder.h"

namespace kestrava {

class LineRoundingCubit : public StateHolder<LineRounding> {
  Q_OBJECT
 public:
  explicit LineRoundingCubit(ShopSettingsStore& store, QObject* parent = nullptr);
  ~LineRoundingCubit() override;

  QCoro::Task<> save(LineRounding rounding);
  void close() override;

 private:
  ShopSettingsStore& store_;
  QMetaObject::Connection sub_;
};

}  // namespace kestrava
