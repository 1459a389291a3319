#pragma once
// The time of the last backup export and the backup reminder.
#include <QDateTime>
#include <QString>

#include <optional>

#include "logic/preferences.h"
#include "logic/state_holder.h"

namespace kestrava {

class BackupCubit : public StateHolder<std::optional<QDateTime>> {
  Q_OBJECT
 public:
  explicit BackupCubit(Preferences prefs);

  void markDone(const QDateTime& at);
  // Days since the last backup when more than 7; 0 when never backed up and the book has bills.
  std::optional<int> reminderDays(const QDateTime& now, bool hasBills) const;

  // ISO 8601 in UTC with milliseconds ("2024-03-05T10:20:30.123Z").
  static QString isoUtc(const QDateTime& at);
  // Reads an ISO 8601 date-time (fraction of up to 6 digits, "Z", an offset, or local time).
  static std::optional<QDateTime> parseIso(const QString& text);

 private:
  Preferences prefs_;
};

}  // namespace kestrava
