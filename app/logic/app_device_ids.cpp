/*
 * Describes this device from its stored id, version and host name, where values given to the
 * constructor replace the looked-up ones, and swaps the id on renewal.
 */
#include "logic/app_device_ids.h"

#include "logic/device_id.h"

namespace kestrava {

AppDeviceIds::AppDeviceIds(Preferences deviceView, QString productVersion, QString hostName)
    : view_(std::move(deviceView)), productVersion_(std::move(productVersion)), hostName_(std::move(hostName)) {}

DeviceInfo AppDeviceIds::describe(const QString& id) const {
  const AppVersion v = productVersion_.isEmpty() ? appVersion() : appVersion(productVersion_);
  // A build number is joined with a plus: version 1.2.0 with build 7 gives "1.2.0+7".
  const QString version = v.build.isEmpty() ? v.version : v.version + QLatin1Char('+') + v.build;
  return DeviceInfo{id, hostName_.isEmpty() ? deviceName() : deviceName(hostName_), QStringLiteral("windows"), version};
}

DeviceInfo AppDeviceIds::current() { return describe(deviceId(view_)); }

QCoro::Task<DeviceInfo> AppDeviceIds::renew() {
  const QString id = renewDeviceId(view_);
  if (onRenew_) {
    auto task = onRenew_(id);
    co_await std::move(task);
  }
  co_return describe(id);
}

}  // namespace kestrava
