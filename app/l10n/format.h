#pragma once
// Number and date texts shared by every screen. Numbers always follow Indian English
// conventions (en_IN grouping); dates, times and unit words follow the interface language.
#include <QString>
#include <cstdint>
#include <optional>

#include "domain/date_time.h"
#include "domain/rows.h"

namespace kestrava::format {

enum class Lang { en, ml };

// The few words the weight and day texts need, in one language.
struct FormatWords {
  QString kgUnit;     // "kg"
  QString bag;        // " bag" after a bag weight, and after a count of exactly one
  QString bags;       // " bags" after any other bag count
  QString netWeight;  // "Net weight"
  QString today;      // "Today"
  QString yesterday;  // "Yesterday"

  static FormatWords of(Lang lang);
};

// What a format needs of the screen it is used on: the interface language and its words.
struct FormatContext {
  Lang lang = Lang::en;
  FormatWords words = FormatWords::of(Lang::en);

  static FormatContext of(Lang lang) { return {lang, FormatWords::of(lang)}; }
  bool isMl() const { return lang == Lang::ml; }
};

// "₹1,23,456.50", "₹2", "-₹1.50": the rupee sign, Indian grouping, 0 or 2 decimals.
QString money(int64_t paise);
// Plain editable amount: "3.4", "-1.5", "0"; no grouping, no trailing zero.
QString moneyField(int64_t paise);
// "+₹0", "−₹2.50" (U+2212 for negatives).
QString signedMoney(int64_t paise);
// Indian grouping, up to three decimals, halves away from zero, never "-0".
QString qty(double x);
// qty and the kilogram unit.
QString kg(const FormatContext& ctx, double x);
// Stock weight; a negative one with U+2212 ("−2.5 kg"), one that shows as zero as "0 kg".
QString stockKg(const FormatContext& ctx, double x);
// Commas dropped, blanks trimmed, a decimal real number; none for other text or non-finite values.
std::optional<double> parseNum(const QString& text);

// Medium date by the skeleton yMMMd in the bare interface language ("Mar 5, 2026").
QString fmtDate(const FormatContext& ctx, const DateTime& t);
// Time of day by the skeleton jm in the bare interface language ("2:05 PM"); the narrow
// no-break space ICU puts before AM/PM is written as a plain space.
QString fmtTime(const FormatContext& ctx, const DateTime& t);
// "Today", "Yesterday", or fmtDate, by local calendar date against `now`.
QString dayLabel(const FormatContext& ctx, const DateTime& t, const DateTime& now = DateTime::now());

// "52.5 kg − 0.5 kg bag − 2% = 50.96 kg"; the gross alone when nothing is deducted.
QString weightText(const FormatContext& ctx, double gross, double bagKg, double pct, double net);
// "Net weight: 49.5 kg (− 0.5 kg bag)".
QString netWeightText(const FormatContext& ctx, double net, double bagKg);
// weightText of a stored line, then " · " and its bag count when it has one ("3 bags").
QString lineWeight(const FormatContext& ctx, const Trade& trade);
// The item's name in the interface language.
QString itemName(const FormatContext& ctx, const Item& item);

}  // namespace kestrava::format
