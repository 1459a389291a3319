/*
 * Mirrors the rounding in the shop settings row: the store's change signal and a finished save
 * both end in publish, the signal only when the value differs from the present state.
 */
#include "logic/line_rounding_cubit.h"

#include <QPointer>

namespace kestrava {

LineRoundingCubit::LineRoundingCubit(ShopSettingsStore& store, QObject* parent)
    : StateHolder(store.current().lineRounding, parent), store_(store) {
  sub_ = connect(&store_, &ShopSettingsStore::changes, this, [this](const ShopSetting& row) {
    if (row.lineRounding != state()) publish(row.lineRounding);
  });
}

LineRoundingCubit::~LineRoundingCubit() { disconnect(sub_); }

void LineRoundingCubit::close() {
  disconnect(sub_);
  StateHolder::close();
}

QCoro::Task<> LineRoundingCubit::save(LineRounding rounding) {
  QPointer<LineRoundingCubit> self(this);
  ShopSettingsCompanion row;
  row.lineRounding = rounding;
  auto task = store_.save(row);
  co_await std::move(task);
  // The holder may be destroyed or closed while the write waits.
  if (self && !self->isClosed()) self->publish(rounding);
}

}  // namespace kestrava
