#pragma once
// The device identity of the whole run: describes this device for sign-in, and renews its id
// when the server reports the id as taken.
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "logic/preferences.h"

namespace kestrava {

// What the device tells the server at sign-in (sent as device_id, device_name, platform,
// app_version).
struct DeviceInfo {
  QString deviceId;
  QString deviceName;
  QString platform;
  QString appVersion;
  bool operator==(const DeviceInfo&) const = default;
};

class AppDeviceIds {
 public:
  using RenewalCallback = std::function<QCoro::Task<>(QString newId)>;

  // `deviceView` is the unprefixed view of the preferences store.
  explicit AppDeviceIds(Preferences deviceView, QString productVersion = QString(), QString hostName = QString());

  // The device with its stored id (made and stored when missing).
  DeviceInfo current();
  // Stores a new id, awaits the renewal callback when set, then describes the device with it.
  // A failing callback reaches the caller after the new id was stored.
  QCoro::Task<DeviceInfo> renew();

  void setRenewalCallback(RenewalCallback callback) { onRenew_ = std::move(callback); }

 private:
  DeviceInfo describe(const QString& id) const;

  Preferences view_;
  QString productVersion_;
  QString hostName_;
  RenewalCallback onRenew_;
};

}  // namespace kestrava
