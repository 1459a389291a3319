#pragma once
// The device's identity as sign-in needs it: declared here so the repository depends on nothing
// above it; the object that keeps the id in the preferences implements it.
#include <qcoro/qcorotask.h>

#include "data/models/device_info.h"

namespace kestrava {

class DeviceIdentity {
 public:
  virtual ~DeviceIdentity() = default;

  // The device with its current id.
  virtual DeviceInfo current() = 0;
  // A new id, for when the server reports the current one as taken; the device described with it.
  virtual QCoro::Task<DeviceInfo> renew() = 0;
};

}  // namespace kestrava
