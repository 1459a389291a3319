#pragma once
// The installation's device id, the host name rule and the move of earlier builds' preferences.
#include <QString>

#include "logic/preferences.h"

namespace kestrava {

inline constexpr const char* kDeviceIdKey = "deviceId";
// Where earlier builds kept their preferences, below the same application-data root.
inline constexpr const char* kEarlierPrefsFolder = "com.morvadel/kestrava";

// Reads "deviceId" from the unprefixed view; when absent makes one with newId, stores it and
// waits for the file write. A failed write throws PreferencesError.
QString deviceId(Preferences& deviceView);
// Stores a new id in place of the old one, waiting for the write.
QString renewDeviceId(Preferences& deviceView);

// The host name, cut to its first 100 UTF-16 code units (99 when the 100th would split a pair).
QString deviceName(const QString& hostName);
QString deviceName();

// The application's version and build number (product version split at "+").
struct AppVersion {
  QString version;
  QString build;
};
AppVersion appVersion(const QString& productVersion);
// The product version of this build, the same text on every platform (the Windows program's
// version block, runner/windows/kestrava.rc, holds it too).
inline constexpr const char* kProductVersion = "1.2.2+22";
// appVersion of kProductVersion.
AppVersion appVersion();

// Copies <appData>/com.morvadel/kestrava/preferences.json to <appData>/Morvadel/Kestrava/ when
// the current file is missing and the earlier one exists; true when it copied. A failed folder
// creation or copy throws PreferencesError.
bool copyOldWindowsPrefs(const QString& appData);

}  // namespace kestrava
