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

}  // namespace kestrava
