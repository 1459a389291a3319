/*
 * Keeps the moment of the last backup both as ISO text in the preferences and as the holder's
 * state. The constructor reads the saved text back through parseIso, so text it cannot read counts
 * as never backed up. markDone stores the text made by isoUtc and then publishes the same moment,
 * which reminderDays measures against the time it is given.
 */
#include "logic/backup_cubit.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace kestrava {

namespace {
const QString kKey = QStringLiteral("lastBackupAt");
}

BackupCubit::BackupCubit(Preferences prefs)
    : StateHolder([&]() -> std::optional<QDateTime> {
        // Reads the parameter, not prefs_: the base is initialised before the member, and the move
        // into prefs_ comes only afterwards.
        const auto text = prefs.getString(kKey);
        return text ? parseIso(*text) : std::nullopt;
      }()),
      prefs_(std::move(prefs)) {}

QString BackupCubit::isoUtc(const QDateTime& at) {
  return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<QDateTime> BackupCubit::parseIso(const QString& text) {
  static const QRegularExpression re(
      QStringLiteral("\\A([0-9]{4})-([0-9]{2})-([0-9]{2})[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]{1,6}))?)?"
                     "(Z|z|[+-][0-9]{2}(?::?[0-9]{2})?)?\\z"));
  const auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const int sec = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  // Padding on the right keeps the place value: "5" becomes "500000" and gives 500 ms. Digits past
  // the milliseconds are cut, not rounded, so "123987" gives 123.
  const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).leftJustified(6, QLatin1Char('0')).left(3).toInt();
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), sec, ms);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  const QString zone = m.captured(8);
  QDateTime dt;
  if (zone.isEmpty()) {
    dt = QDateTime(date, time, Qt::LocalTime);
  } else if (zone == QLatin1String("Z") || zone == QLatin1String("z")) {
    dt = QDateTime(date, time, Qt::UTC);
  } else {
    // "+05:30" becomes "0530" and an offset of 19800 seconds; "-03" has no minutes and gives
    // -10800.
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59) return std::nullopt;
    const int offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    dt = QDateTime(date, time, QTimeZone(offset));
  }
  if (!dt.isValid()) return std::nullopt;
  return dt.toUTC();
}

void BackupCubit::markDone(const QDateTime& at) {
  const QDateTime u = at.toUTC();
  prefs_.setString(kKey, isoUtc(u));
  publish(u);
}

std::optional<int> BackupCubit::reminderDays(const QDateTime& now, bool hasBills) const {
  if (const auto& last = state()) {
    // Whole days, the fraction dropped towards zero.
    const qint64 days = last->msecsTo(now) / (24LL * 3600 * 1000);
    // 7 days and 23 hours count as 7 and give no reminder; 8 full days give 8. A last backup later
    // than now gives none either.
    if (days > 7) return static_cast<int>(days);
    return std::nullopt;
  }
  if (hasBills) return 0;
  return std::nullopt;
}

}  // namespace kestrava
