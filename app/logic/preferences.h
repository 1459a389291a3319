#pragma once
// Key-value preferences kept in one JSON file: reads come from an in-memory copy, writes update
// that copy at once and reach the file on the next turn of the event loop (or at flush()).
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

QT_BEGIN_NAMESPACE
class QJsonObject;
class QJsonValue;
QT_END_NAMESPACE

namespace kestrava {

class PreferencesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kPreferencesFileName = "preferences.json";
// Settings keys are stored behind this prefix; the device id is stored without it.
inline constexpr const char* kSettingsKeyPrefix = "kestrava.";

// The per-user application-data folder: "APPDATA" when set, else the platform's generic data folder.
QString applicationDataRoot();
// <application data>/Morvadel/Kestrava/preferences.json
QString preferencesFilePath(const QString& appDataRoot = applicationDataRoot());

// The file and its in-memory copy. One per file; both views below share it, so a write through
// either view keeps the entries of the other.
class PreferencesStore : public QObject {
  Q_OBJECT
 public:
  // Loads the file; a missing file is an empty store (created at the first write). A file that
  // cannot be read or is not a JSON object throws PreferencesError and is left untouched.
  static std::shared_ptr<PreferencesStore> open(const QString& path);

  // Renames an unreadable file out of the way (to "<name>.bad-<utc stamp>") so a fresh store can
  // start; answers the new name. The old content is kept.
  static QString setAside(const QString& path);
  ~PreferencesStore() override;

  const QString& path() const { return path_; }
  const QJsonObject& values() const;

  void set(const QString& key, const QJsonValue& value);
  void remove(const QString& key);

  // Writes pending changes now (atomically: a crash leaves the old or the new file, never half a
  // file). Throws PreferencesError when the file cannot be written; the changes stay pending.
  void flush();
  bool hasPendingWrite() const { return dirty_; }
  // The last failure of a deferred write, empty after a successful write.
  const QString& lastWriteError() const { return lastError_; }

 signals:
  void writeFailed(const QString& message);

 private:
  explicit PreferencesStore(QString path, QJsonObject values);
  void scheduleWrite();
  void writeNow();

  QString path_;
  std::unique_ptr<QJsonObject> values_;  // never null; held by pointer to keep QJson out of this header
  bool dirty_ = false;
  bool scheduled_ = false;
  QString lastError_;
};

// A view of the store whose keys carry a fixed prefix (the settings view) or none (the device-id
// view). Typed reads answer no value for a missing key and for a value of another type.
class Preferences {
 public:
  Preferences(std::shared_ptr<PreferencesStore> store, QString prefix)
      : store_(std::move(store)), prefix_(std::move(prefix)) {}
  static Preferences settings(std::shared_ptr<PreferencesStore> store) {
    return Preferences(std::move(store), QString::fromLatin1(kSettingsKeyPrefix));
  }
  static Preferences unprefixed(std::shared_ptr<PreferencesStore> store) {
    return Preferences(std::move(store), QString());
  }

  std::optional<QString> getString(const QString& key) const;
  std::optional<bool> getBool(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  bool contains(const QString& key) const;

  void setString(const QString& key, const QString& value);
  void setBool(const QString& key, bool value);
  void setDouble(const QString& key, double value);
  void remove(const QString& key);

  void flush() { store_->flush(); }
  PreferencesStore& store() const { return *store_; }
  const QString& prefix() const { return prefix_; }

 private:
  QString full(const QString& key) const { return prefix_ + key; }
  std::shared_ptr<PreferencesStore> store_;
  QString prefix_;
};

}  // namespace kestrava
