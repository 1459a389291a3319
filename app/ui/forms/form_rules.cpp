/*
 * Holds the rules the book forms share for dates, typed figures and account names. Text goes
 * through a reader that yields a number or nothing, and the checks built on those readers turn a
 * failure into a translated message or let the field pass. Form dates start from one replaceable
 * clock, which also drives the program clock.
 */
#include "ui/forms/form_rules.h"

#include <cmath>
#include <utility>

#include "domain/entry_limits.h"
#include "domain/ledger_math.h"
#include "domain/number_text.h"
#include "domain/program_clock.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"

namespace kestrava::forms {

namespace {
// A static inside the function is created on first use, so the clock can be set or read during the
// start-up of other files.
std::function<QDateTime()>& clockSlot() {
  static std::function<QDateTime()> clock;
  return clock;
}

const char* const kCashWords[] = {"Cash", "ക്യാഷ്"};
}  // namespace

QDateTime now() {
  const auto& c = clockSlot();
  return c ? c() : QDateTime::currentDateTime();
}

std::function<QDateTime()> setClock(std::function<QDateTime()> clock) {
  // The book's own "now" (a new bill's date, the report periods) reads the same clock.
  if (clock) {
    // The program clock gets its own copy of the function, with milliseconds scaled by 1000: 5 ms
    // becomes 5000.
    setProgramClock([clock] { return clock().toMSecsSinceEpoch() * 1000; });
  } else {
    setProgramClock(nullptr);
  }
  // Handing back the previous clock lets a caller restore it later.
  return std::exchange(clockSlot(), std::move(clock));
}

DateTime toDateTime(const QDateTime& t) { return DateTime::localFromMillis(t.toMSecsSinceEpoch()); }

QDateTime toQDateTime(const DateTime& t) { return QDateTime::fromMSecsSinceEpoch(t.millisecondsSinceEpoch()); }

QDate dayOf(const DateTime& t) {
  // Converted to local time first, so an entry near midnight falls on the local calendar day.
  const CivilTime c = t.toLocal().civil();
  return QDate(static_cast<int>(c.year), c.month, c.day);
}

DateTime dayStart(const QDate& d) { return DateTime::local(d.year(), d.month(), d.day()); }

// With 3 May 14:20 stored, picking 3 May at 00:00 returns 14:20 again, while picking 4 May returns
// the picked value unchanged.
QDateTime editedDate(const QDateTime& picked, const std::optional<DateTime>& stored) {
  if (stored && dayOf(*stored) == picked.date()) return toQDateTime(*stored);
  return picked;
}

QDateTime newEntryDate(const std::optional<QDate>& day) {
  const QDateTime n = now();
  const QTime t = n.time();
  // Built from whole seconds, so the milliseconds of now are dropped: 10:15:30.480 becomes
  // 10:15:30.
  return QDateTime(day.value_or(n.date()), QTime(t.hour(), t.minute(), t.second()));
}

QString fieldNum(double x) { return format::qty(x).remove(QLatin1Char(',')); }

std::optional<int64_t> readMoney(const QString& text) {
  const auto p = parseMoney(text.toStdString());
  if (!p || !paiseWithinEntryLimit(*p)) return std::nullopt;
  return p;
}

std::optional<double> readWeight(const QString& text) {
  const std::string plain = withoutGrouping(text.toStdString());
  const auto kg = parseWeight(trimBlanks(plain));
  if (!kg || !kgWithinEntryLimit(*kg)) return std::nullopt;
  return kg;
}

std::optional<double> readNumber(const QString& text) {
  // This copy serves only the exponent test, which refuses "1e3"; the number itself is parsed from
  // the original text.
  const QString plain = text.trimmed().remove(QLatin1Char(','));
  // The shared reader takes exponents; a field does not.
  if (plain.contains(QLatin1Char('e'), Qt::CaseInsensitive)) return std::nullopt;
  const auto x = parseNum(withoutGrouping(text.toStdString()));
  if (!x || !kgWithinEntryLimit(*x)) return std::nullopt;
  return x;
}

QString figureError(const AppLocalizations& t, const QString& text, bool money) {
  // Letters are looked for first, so "12kg" is answered with the digits-only message even when the
  // figure is also too large.
  for (const QChar c : text)
    if (c.isLetter()) return t.digitsOnly();
  if (textOverEntryLimit(text.toStdString(), money)) return money ? t.amountTooLarge() : t.weightTooLarge();
  return t.enterValidNumber();
}

Check moneyCheck(const AppLocalizations& t, MoneyRule rule) {
  // The check keeps a pointer to the translations, so they must outlive it.
  const AppLocalizations* tp = &t;
  return [tp, rule](const QString& text) -> std::optional<QString> {
    if (text.trimmed().isEmpty()) {
      if (rule.required) return tp->required();
      return std::nullopt;
    }
    const auto p = readMoney(text);
    if (!p) return figureError(*tp, text, /*money=*/true);
    // The order picks the message: -5 is "more than zero" under a positive rule, otherwise an
    // invalid number unless negatives are allowed. Zero fails only under the positive rule.
    if (*p <= 0 && rule.positive) return tp->mustBeMoreThanZero();
    if (*p < 0 && !rule.allowNegative) return tp->enterValidNumber();
    return std::nullopt;
  };
}

Check weightCheck(const AppLocalizations& t, bool required, bool positive) {
  const AppLocalizations* tp = &t;
  return [tp, required, positive](const QString& text) -> std::optional<QString> {
    if (text.trimmed().isEmpty()) {
      if (required) return tp->required();
      return std::nullopt;
    }
    const auto kg = readWeight(text);
    if (!kg) return figureError(*tp, text, /*money=*/false);
    if (positive && !(*kg > 0)) return tp->zeroWeightError();
    return std::nullopt;
  };
}

std::optional<QString> bagKgError(const AppLocalizations& t, const QString& quantityText, const QString& bagText) {
  if (bagText.trimmed().isEmpty()) return std::nullopt;
  const auto bag = readWeight(bagText);
  if (!bag) return t.enterValidNumber();
  // A positive bag weight against a gross weight that is not above it would give a negative line.
  const double q = readWeight(quantityText).value_or(0);
  const auto bagG = grams(*bag), qG = grams(q);
  // Both sides are compared in grams: a bag of 50 against a gross of 50 is refused, 49.999 passes,
  // and a bag of 0 passes against any gross.
  if (bagG && qG && *bagG > 0 && *bagG >= *qG) return t.mustBeLessThanWeight();
  return std::nullopt;
}

bool isCashWord(const QString& name) {
  const QString n = name.trimmed();
  for (const char* w : kCashWords) {
    if (n.compare(QString::fromUtf8(w), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool accountNameTaken(const QString& name, const std::vector<Account>& accounts, const std::string& exceptId) {
  const QString n = name.trimmed();
  for (const Account& a : accounts) {
    // Skipping the account being edited lets it keep its own name.
    if (a.id == exceptId) continue;
    if (QString::fromStdString(a.name).compare(n, Qt::CaseInsensitive) == 0) return true;
    // The cash account is shown by its word, in whichever language the other devices use.
    if (a.kind == AccountKind::cash && isCashWord(n)) return true;
  }
  return false;
}

QString accountLabel(const AppLocalizations& t, const Account& account) {
  if (account.kind == AccountKind::cash) return t.cashWord();
  return QString::fromStdString(account.name);
}

}  // namespace kestrava::forms
