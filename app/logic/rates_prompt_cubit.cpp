/*
 * Keeps the last marked day as a text key in preferences and in the state, so a mark outlasts a
 * restart; with no stored key, no day counts as shown.
 */
#include "logic/rates_prompt_cubit.h"

namespace kestrava {

namespace {
const QString kKey = QStringLiteral("ratesPromptDay");
}

RatesPromptCubit::RatesPromptCubit(Preferences prefs) : StateHolder(prefs.getString(kKey)), prefs_(std::move(prefs)) {}

QString RatesPromptCubit::dayKey(const QDateTime& at) {
  // 20:30 UTC in a zone five hours ahead is 01:30 of the next day, so the key names that next day.
  const QDate d = at.toLocalTime().date();
  return QString::number(d.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')) +
         QLatin1Char('-') + QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

bool RatesPromptCubit::shownOn(const QDateTime& at) const { return state() == dayKey(at); }

void RatesPromptCubit::markShown(const QDateTime& at) {
  const QString k = dayKey(at);
  prefs_.setString(kKey, k);
  publish(k);
}

}  // namespace kestrava
