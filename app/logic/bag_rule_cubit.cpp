/*
 * Mirrors the bag columns of the shop settings row as a rule: the store's changes feed the state,
 * and save writes through the store before it publishes.
 */
#include "logic/bag_rule_cubit.h"

#include <QPointer>

namespace kestrava {

BagRule BagRuleCubit::of(const ShopSetting& row) {
  const BagRule r{row.bagSmall, row.bagPerUnit, row.bagThreshold, row.bagUnit};
  return r.isValid() ? r : BagRule::standard();
}

BagRuleCubit::BagRuleCubit(ShopSettingsStore& store, QObject* parent)
    : StateHolder(of(store.current()), parent), store_(store) {
  sub_ = connect(&store_, &ShopSettingsStore::changes, this, [this](const ShopSetting& row) {
    const BagRule r = of(row);
    // The signal brings the whole settings row, so its bag columns may be unchanged; listeners
    // hear only of a different rule.
    if (!(r == state())) publish(r);
  });
}

BagRuleCubit::~BagRuleCubit() { disconnect(sub_); }

void BagRuleCubit::close() {
  disconnect(sub_);
  StateHolder::close();
}

QCoro::Task<> BagRuleCubit::save(BagRule rule) {
  QPointer<BagRuleCubit> self(this);
  ShopSettingsCompanion row;
  row.bagSmall = rule.small;
  row.bagPerUnit = rule.perUnit;
  row.bagThreshold = rule.threshold;
  row.bagUnit = rule.unit;
  auto task = store_.save(row);
  co_await std::move(task);
  // The holder may be deleted or closed during the wait, so self is tested before anything is
  // touched.
  if (self && !self->isClosed()) self->publish(rule);
}

}  // namespace kestrava
