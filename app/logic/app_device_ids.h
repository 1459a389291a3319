#pragma once
// The device identity of the whole run: describes this device for sign-in, and renews its id
// when the server reports the id as taken.
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "data/models/device_info.h"
#include "data/repositories/device_identity.h"
#include "logic/preferences.h"

namespace kestrava {

class AppDeviceIds : public DeviceIdentity {
 public:
  using RenewalCallback = std::function<QCoro::Task<>(QString newId)>;

  // `deviceView` is the unprefixed view of the preferences store.
  explicit AppDeviceIds(Preferences deviceView, QString productVersion = QString(), QString hostName = QString());

  // The device with its stored id (made and stored when missing).
  DeviceInfo current() override;
  // Stores a new id, awaits the renewal callback when set, then describes the device with it.
  // A failing callback reaches the caller after the new id was stored.
  QCoro::Task<DeviceInfo> renew() override;

  void setRenewalCallback(RenewalCallback callback) { onRenew_ = std::move(callback); }

 private:
  DeviceInfo describe(const QString& id) const;

  Preferences view_;
  QString productVersion_;
  QString hostName_;
  RenewalCallback onRenew_;
};

}  // namespace kestrava
