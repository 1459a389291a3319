#pragma once
// What the device tells the server at sign-in.
#include <QString>

namespace kestrava {

// Sent as device_id, device_name, platform, app_version.
struct DeviceInfo {
  QString deviceId;
  QString deviceName;
  QString platform;
  QString appVersion;
  bool operator==(const DeviceInfo&) const = default;
};

}  // namespace kestrava
