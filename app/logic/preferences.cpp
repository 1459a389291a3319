/*
 * Keeps the preferences as one JSON object in memory and writes the whole of it back to its file.
 * set and remove change the object and mark it dirty, then scheduleWrite queues a write on the
 * event loop, while flush writes at once. Both ways end in writeNow, which clears the dirty mark
 * only after the file has been committed. The Preferences views hold no values themselves: they
 * add their prefix to the key and check the type of what they find.
 */
#include "logic/preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>

#include "data/private_files.h"
#include "logic/logging.h"

namespace kestrava {

QString applicationDataRoot() {
  const QByteArray appData = qgetenv("APPDATA");
  if (!appData.isEmpty()) return QDir::fromNativeSeparators(QString::fromLocal8Bit(appData));
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString preferencesFilePath(const QString& appDataRoot) {
  return appDataRoot + QStringLiteral("/Morvadel/Kestrava/") + QString::fromLatin1(kPreferencesFileName);
}

PreferencesStore::PreferencesStore(QString path, QJsonObject values)
    : path_(std::move(path)), values_(std::make_unique<QJsonObject>(std::move(values))) {}

PreferencesStore::~PreferencesStore() = default;

const QJsonObject& PreferencesStore::values() const { return *values_; }

std::shared_ptr<PreferencesStore> PreferencesStore::open(const QString& path) {
  QJsonObject values;
  QFile file(path);
  if (file.exists()) {
    // The device id and the printer's address are this user's alone, also in a file an earlier
    // build made under the umask.
    narrowToOwner(path);
    if (!file.open(QIODevice::ReadOnly)) {
      throw PreferencesError("cannot read the preferences file " + path.toStdString() + ": " +
                             file.errorString().toStdString());
    }
    const QByteArray bytes = file.readAll();
    // An empty file is what an interrupted first write of older builds could leave; it holds nothing.
    if (!bytes.trimmed().isEmpty()) {
      QJsonParseError err{};
      const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
      // Damage must stop the load: going on with an empty store would replace the whole file at
      // the first write.
      if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString why = err.error != QJsonParseError::NoError
                                ? err.errorString() + QStringLiteral(" at offset ") + QString::number(err.offset)
                                : QStringLiteral("not a JSON object");
        throw PreferencesError("the preferences file " + path.toStdString() + " is damaged (" + why.toStdString() +
                               "); it was left as it is");
      }
      values = doc.object();
    }
  }
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<PreferencesStore>(new PreferencesStore(path, std::move(values)));
}

QString PreferencesStore::setAside(const QString& path) {
  const QString target =
      path + QStringLiteral(".bad-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
  // QFile::rename does not overwrite, so a target that already exists makes this throw instead of
  // losing the older copy.
  if (!QFile::rename(path, target)) {
    throw PreferencesError("cannot move the damaged preferences file " + path.toStdString() + " aside");
  }
  return target;
}

void PreferencesStore::set(const QString& key, const QJsonValue& value) {
  values_->insert(key, value);
  scheduleWrite();
}

void PreferencesStore::remove(const QString& key) {
  // An absent key leaves the object as it was, so no write is queued.
  if (!values_->contains(key)) return;
  values_->remove(key);
  scheduleWrite();
}

void PreferencesStore::scheduleWrite() {
  dirty_ = true;
  // A queued write takes the object as it is when the timer fires, so ten set calls in a row cost
  // one write.
  if (scheduled_) return;
  scheduled_ = true;
  // With `this` as context the call is dropped once the store is destroyed; whoever needs the last
  // changes on disk must call flush before that.
  QTimer::singleShot(0, this, [this] {
    // Reset before the write, so that after a failure the next change can queue another attempt.
    scheduled_ = false;
    // A flush since the scheduling has already written everything.
    if (!dirty_) return;
    try {
      writeNow();
    } catch (const PreferencesError& e) {
      // No caller could catch this on the event loop, so it is logged and signalled. dirty_ stays
      // true, and the values go out with the next write that succeeds.
      qCWarning(lcLogic, "Preferences: %s", e.what());
      emit writeFailed(lastError_);
    }
  });
}

void PreferencesStore::flush() {
  if (!dirty_) return;
  writeNow();
}

void PreferencesStore::writeNow() {
  const QFileInfo info(path_);
  if (!QDir().mkpath(info.absolutePath())) {
    lastError_ = QStringLiteral("cannot create the folder ") + info.absolutePath();
    throw PreferencesError(lastError_.toStdString());
  }
  QSaveFile out(path_);
  if (!out.open(QIODevice::WriteOnly)) {
    lastError_ =
        QStringLiteral("cannot write the preferences file ") + path_ + QStringLiteral(": ") + out.errorString();
    throw PreferencesError(lastError_.toStdString());
  }
  // The result needs no check here: QSaveFile remembers a failed write and then makes commit fail,
  // which leaves the old file in place.
  out.write(QJsonDocument(*values_).toJson(QJsonDocument::Compact));
  // QSaveFile gives a new file the umask's mode and a replaced one the old file's.
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!out.commit()) {
    lastError_ =
        QStringLiteral("cannot write the preferences file ") + path_ + QStringLiteral(": ") + out.errorString();
    throw PreferencesError(lastError_.toStdString());
  }
  dirty_ = false;
  lastError_.clear();
}

std::optional<QString> Preferences::getString(const QString& key) const {
  const QJsonValue v = store_->values().value(full(key));
  // A missing key yields an undefined value, which fails this test too; a stored empty string
  // passes it and is returned as such.
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

std::optional<bool> Preferences::getBool(const QString& key) const {
  const QJsonValue v = store_->values().value(full(key));
  if (!v.isBool()) return std::nullopt;
  return v.toBool();
}

std::optional<double> Preferences::getDouble(const QString& key) const {
  const QJsonValue v = store_->values().value(full(key));
  if (!v.isDouble()) return std::nullopt;
  return v.toDouble();
}

// True also for a value whose type the typed getters refuse.
bool Preferences::contains(const QString& key) const { return store_->values().contains(full(key)); }

void Preferences::setString(const QString& key, const QString& value) { store_->set(full(key), value); }
void Preferences::setBool(const QString& key, bool value) { store_->set(full(key), value); }
void Preferences::setDouble(const QString& key, double value) {
  // JSON has no form for these; storing them would write a file that reads back as null.
  if (!std::isfinite(value)) throw PreferencesError("a preference value must be a finite number");
  store_->set(full(key), value);
}
void Preferences::remove(const QString& key) { store_->remove(full(key)); }

}  // namespace kestrava
