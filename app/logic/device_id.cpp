/*
 * Keeps the installation's id in the preferences, shortens the host name, splits the version text
 * and brings an earlier preferences file to the current place. The file move has to come before
 * the preferences are opened there, because it does nothing once the current file exists.
 */
#include "logic/device_id.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include "data/record_ids.h"

namespace kestrava {

QString deviceId(Preferences& view) {
  if (auto stored = view.getString(QString::fromLatin1(kDeviceIdKey))) return *stored;
  return renewDeviceId(view);
}

QString renewDeviceId(Preferences& view) {
  const QString id = QString::fromStdString(newId());
  view.setString(QString::fromLatin1(kDeviceIdKey), id);
  view.flush();
  return id;
}

QString deviceName(const QString& hostName) {
  // Here index 99, the 100th unit, is sure to exist below.
  if (hostName.size() <= 100) return hostName;
  // Never half a surrogate pair: a cut inside one leaves the pair out.
  return hostName.left(hostName.at(99).isHighSurrogate() ? 99 : 100);
}

QString deviceName() { return deviceName(QSysInfo::machineHostName()); }

AppVersion appVersion(const QString& productVersion) {
  const qsizetype plus = productVersion.indexOf(QLatin1Char('+'));
  // "1.2.2+22" gives "1.2.2" and "22"; without a plus the build is a null string.
  if (plus < 0) return {productVersion, QString()};
  return {productVersion.left(plus), productVersion.mid(plus + 1)};
}

AppVersion appVersion() { return appVersion(QString::fromLatin1(kProductVersion)); }

bool copyOldWindowsPrefs(const QString& appData) {
  const QString name = QString::fromLatin1(kPreferencesFileName);
  const QString earlier =
      appData + QLatin1Char('/') + QString::fromLatin1(kEarlierPrefsFolder) + QLatin1Char('/') + name;
  const QString current = preferencesFilePath(appData);
  // The current file wins, so a later start does not overwrite newer preferences.
  if (QFileInfo::exists(current)) return false;
  if (!QFileInfo::exists(earlier)) return false;
  const QString folder = QFileInfo(current).absolutePath();
  // QFile::copy makes no folders, and mkpath also succeeds when the folder is there.
  if (!QDir().mkpath(folder)) throw PreferencesError("cannot create the folder " + folder.toStdString());
  if (!QFile::copy(earlier, current)) {
    throw PreferencesError("cannot copy " + earlier.toStdString() + " to " + current.toStdString());
  }
  return true;
}

}  // namespace kestrava
