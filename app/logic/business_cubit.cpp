/*
 * Holds the business texts of the shop settings row and follows the store's changes. Both save
 * methods write through the store, wait, and publish only if the holder is still there and open.
 */
#include "logic/business_cubit.h"

#include <QPointer>

namespace kestrava {

BusinessCubit::BusinessCubit(ShopSettingsStore& store, QObject* parent)
    : StateHolder(BusinessInfo::of(store.current()), parent), store_(store) {
  sub_ = connect(&store_, &ShopSettingsStore::changes, this,
                 [this](const ShopSetting& row) { publish(BusinessInfo::of(row)); });
}

BusinessCubit::~BusinessCubit() { disconnect(sub_); }

void BusinessCubit::close() {
  disconnect(sub_);
  StateHolder::close();
}

QCoro::Task<> BusinessCubit::save(BusinessInfo info) {
  QPointer<BusinessCubit> self(this);
  ShopSettingsCompanion row;
  row.businessName = info.businessName;
  row.phone = info.phone;
  row.place = info.place;
  auto task = store_.save(row);
  co_await std::move(task);
  if (self && !self->isClosed()) self->publish(std::move(info));
}

QCoro::Task<> BusinessCubit::saveChanged(BusinessInfo since, BusinessInfo info) {
  QPointer<BusinessCubit> self(this);
  ShopSettingsCompanion row;
  // Compared with what the editor started from, not with the present state, which may have moved
  // on since.
  const bool name = info.businessName != since.businessName;
  const bool phone = info.phone != since.phone;
  const bool place = info.place != since.place;
  if (!name && !phone && !place) co_return;
  if (name) row.businessName = info.businessName;
  if (phone) row.phone = info.phone;
  if (place) row.place = info.place;
  auto task = store_.save(row);
  co_await std::move(task);
  if (!self || self->isClosed()) co_return;
  // Starts from the state after the wait: if only the phone was edited and a new place arrived
  // meanwhile, the new place survives.
  BusinessInfo now = self->state();
  if (name) now.businessName = info.businessName;
  if (phone) now.phone = info.phone;
  if (place) now.place = info.place;
  self->publish(std::move(now));
}

}  // namespace kestrava
