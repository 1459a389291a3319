#pragma once
// Rules every book form shares: the form clock, dates kept across an edit, number texts of the
// fields, the checks of money and weight fields, and the cash word of account names.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/date_time.h"
#include "domain/rows.h"

namespace kestrava {

class AppLocalizations;

namespace forms {

// "Now" of the forms; tests fix it (the clock is a platform interface).
QDateTime now();
// Empty: the system clock. Returns the clock set before.
std::function<QDateTime()> setClock(std::function<QDateTime()> clock);

// Book dates and the widgets' dates.
DateTime toDateTime(const QDateTime& t);
QDateTime toQDateTime(const DateTime& t);
QDate dayOf(const DateTime& t);
DateTime dayStart(const QDate& d);

// The date to keep when a date was picked: the stored one when the picked day is its day (so
// the entry keeps its time of day), else the picked one.
QDateTime editedDate(const QDateTime& picked, const std::optional<DateTime>& stored);
// `day` (today when none) at the time of day of now.
QDateTime newEntryDate(const std::optional<QDate>& day);

// A weight as an editable text: Indian grouping dropped, up to three decimals.
QString fieldNum(double x);

// Money as typed: grouping commas allowed, at most two decimals, no exponent, within the entry
// limit (domain/entry_limits.h).
std::optional<int64_t> readMoney(const QString& text);
// A weight as typed: grouping commas allowed, digits with at most three decimals, no sign or
// exponent, within the entry limit.
std::optional<double> readWeight(const QString& text);

// A plain decimal number as typed: grouping commas allowed, an optional sign, no exponent,
// finite and within the weight entry limit in size.
std::optional<double> readNumber(const QString& text);

// A field check: an error text, or none.
using Check = std::function<std::optional<QString>(const QString&)>;

struct MoneyRule {
  bool required = true;
  bool allowNegative = false;
  bool positive = false;  // zero is refused too
};
Check moneyCheck(const AppLocalizations& t, MoneyRule rule);
// What is wrong with a figure that does not read as an amount (`money`) or a weight: letters in
// it, beyond the entry limits, or else not a number.
QString figureError(const AppLocalizations& t, const QString& text, bool money);
// A weight; `positive` refuses zero.
Check weightCheck(const AppLocalizations& t, bool required, bool positive = false);

// The bag weight of a line against its gross weight: blank passes; unreadable is "Enter a valid
// number"; a bag weight that is not below the gross weight (a gross of 0 included) is "Must be
// less than the weight", so such a line never reaches a save that could not write it.
std::optional<QString> bagKgError(const AppLocalizations& t, const QString& quantityText, const QString& bagText);

// Whether `name` is the cash account's word in either language ("Cash", "ക്യാഷ്"), ignoring case
// and surrounding blanks.
bool isCashWord(const QString& name);
// Whether another account (not `exceptId`) already has this name, stored or shown: the cash
// account shows as its word in both languages.
bool accountNameTaken(const QString& name, const std::vector<Account>& accounts, const std::string& exceptId);

// The account's name as the forms show it: the cash word for the cash account.
QString accountLabel(const AppLocalizations& t, const Account& account);

}  // namespace forms
}  // namespace kestrava
