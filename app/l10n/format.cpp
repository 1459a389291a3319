/*
 * Turns amounts, weights, dates and counts into display texts. Numbers go through shared ICU
 * decimal formats built on first use, while dates go through per-thread formatters picked by
 * language and skeleton. Money stays an integer count of paise until it becomes decimal text, so
 * ICU never receives it as a double. The weight texts are assembled from kg, which wraps qty, so
 * their rounding and grouping are decided in one place. When ICU cannot build a format, numbers
 * fall back to plain text and dates to an empty string.
 */
#include "l10n/format.h"

#include <unicode/decimfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "domain/ledger_math.h"
#include "domain/number_text.h"
#include "l10n/logging.h"

namespace kestrava::format {

namespace {

const QChar kMinus(0x2212);

// The length is passed because ICU's buffer need not end in a null. Both sides hold UTF-16 units,
// and QString copies them, so the result outlives `s`.
QString fromIcu(const icu::UnicodeString& s) {
  return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// Built once and shared; formatting through a const DecimalFormat is safe from any thread.
std::unique_ptr<icu::DecimalFormat> makeFormat(const char16_t* pattern, bool currency, int decimals) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(icu::Locale("en_IN"), status);
  if (currency) symbols.setSymbol(icu::DecimalFormatSymbols::kCurrencySymbol, u"\u20B9");
  auto fmt = std::make_unique<icu::DecimalFormat>(icu::UnicodeString(pattern), symbols, status);
  // ICU calls do nothing once `status` holds a failure, so this one check covers both the symbols
  // and the format.
  if (U_FAILURE(status)) {
    // Texts then fall back to plain decimals.
    qCWarning(lcL10n, "number format unavailable: %s", u_errorName(status));
    return nullptr;
  }
  fmt->setRoundingMode(icu::DecimalFormat::kRoundHalfUp);  // halves away from zero
  // A negative count leaves the pattern's own limits in place. Otherwise minimum and maximum are
  // made equal, which fixes the number of places whatever the pattern says.
  if (decimals >= 0) {
    fmt->setMinimumFractionDigits(decimals);
    fmt->setMaximumFractionDigits(decimals);
  }
  return fmt;
}

const icu::DecimalFormat* currencyFormat(int decimals) {
  static const auto zero = makeFormat(u"\u00A4#,##,##0.00", true, 0);
  static const auto two = makeFormat(u"\u00A4#,##,##0.00", true, 2);
  return decimals == 0 ? zero.get() : two.get();
}

const icu::DecimalFormat* quantityFormat() {
  static const auto fmt = makeFormat(u"#,##,##0.###", false, -1);
  return fmt.get();
}

// Exact decimal text of paise in rupees ("-1.50"), so no binary rounding enters money texts.
std::string rupeeDecimal(int64_t paise) {
  // Subtracting from zero in unsigned arithmetic gives the magnitude even for INT64_MIN, where
  // -paise would overflow. For -150 it gives 150, written as "-1.50".
  uint64_t mag = paise < 0 ? 0 - static_cast<uint64_t>(paise) : static_cast<uint64_t>(paise);
  std::string out = paise < 0 ? "-" : "";
  out += std::to_string(mag / 100);
  unsigned cents = static_cast<unsigned>(mag % 100);
  out.push_back('.');
  // Writing the two digits separately keeps a leading zero: 105 paise leave 5, which must read
  // "1.05" and not "1.5".
  out.push_back(static_cast<char>('0' + cents / 10));
  out.push_back(static_cast<char>('0' + cents % 10));
  return out;
}

// The local wall-clock fields of `t`, as a UDate read in GMT: the formatter then shows the
// same calendar date and time as the rest of the program, whatever ICU's own default zone is.
UDate wallClock(const DateTime& t) {
  CivilTime c = t.toLocal().civil();
  int64_t days = daysFromCivil(c.year, c.month, c.day);
  // A time of 14:05:00 adds 50700 seconds to the start of the day; fractions of a second are
  // dropped. The result reads correctly only through a formatter set to GMT, as skeletonFormat
  // sets its own.
  double secs = static_cast<double>(days) * 86400.0 + c.hour * 3600 + c.minute * 60 + c.second;
  return secs * 1000.0;
}

// A pattern generator costs far more than a format call, and list rows format dates by the
// thousand: one formatter per language and skeleton, made on first use, for each thread (ICU's
// date formats are not safe to share between threads).
const icu::SimpleDateFormat* skeletonFormat(Lang lang, const char16_t* skeleton) {
  struct Slot {
    Lang lang;
    std::u16string skeleton;
    std::unique_ptr<icu::SimpleDateFormat> fmt;
  };
  // Growing the vector moves the slots but not the formatters they own, so pointers returned
  // earlier stay valid. They last only as long as the thread and must not be passed to another
  // one.
  thread_local std::vector<Slot> made;
  for (const Slot& s : made)
    if (s.lang == lang && s.skeleton == skeleton) return s.fmt.get();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale(lang == Lang::ml ? "ml" : "en");
  std::unique_ptr<icu::SimpleDateFormat> fmt;
  std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(locale, status));
  if (!U_FAILURE(status)) {
    const icu::UnicodeString pattern = gen->getBestPattern(icu::UnicodeString(skeleton), status);
    if (!U_FAILURE(status)) {
      fmt = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
      // make_unique returns an object even when the constructor reports failure through `status`,
      // so it is dropped here to leave null as the sign of failure.
      if (U_FAILURE(status))
        fmt.reset();
      else
        fmt->setTimeZone(*icu::TimeZone::getGMT());
    }
  }
  // A failure is kept too, so it is reported once and not retried on every row.
  if (!fmt) qCWarning(lcL10n, "date format unavailable: %s", u_errorName(status));
  made.push_back({lang, std::u16string(skeleton), std::move(fmt)});
  return made.back().fmt.get();
}

QString bySkeleton(Lang lang, const char16_t* skeleton, const DateTime& t) {
  const icu::SimpleDateFormat* fmt = skeletonFormat(lang, skeleton);
  if (!fmt) return {};
  icu::UnicodeString out;
  fmt->format(wallClock(t), out);
  return fromIcu(out);
}

bool sameDate(const CivilTime& a, const CivilTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

}  // namespace

// The bag words carry their own leading space and are appended directly, while kgUnit has none and
// kg adds it. Malayalam has the same word for one bag and for several.
FormatWords FormatWords::of(Lang lang) {
  if (lang == Lang::ml)
    return {QStringLiteral("കിലോ"),     QStringLiteral(" ചാക്ക്"), QStringLiteral(" ചാക്ക്"),
            QStringLiteral("അറ്റ തൂക്കം"), QStringLiteral("ഇന്ന്"),   QStringLiteral("ഇന്നലെ")};
  return {QStringLiteral("kg"),         QStringLiteral(" bag"),  QStringLiteral(" bags"),
          QStringLiteral("Net weight"), QStringLiteral("Today"), QStringLiteral("Yesterday")};
}

QString money(int64_t paise) {
  // The remainder keeps the sign of `paise` (-150 gives -50), which does no harm because it is
  // only compared with zero. Whole rupees lose their decimals: 200 gives "₹2", 250 gives "₹2.50".
  int64_t cents = paise % 100;
  const icu::DecimalFormat* fmt = currencyFormat(cents == 0 ? 0 : 2);
  std::string decimal = rupeeDecimal(paise);
  if (!fmt) return QString::fromStdString(decimal);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out;
  // Passing text instead of a double keeps every digit, even for amounts past 2^53 paise.
  fmt->format(icu::StringPiece(decimal), out, nullptr, status);
  if (U_FAILURE(status)) {
    qCWarning(lcL10n, "money format failed: %s", u_errorName(status));
    return QString::fromStdString(decimal);
  }
  return fromIcu(out);
}

QString moneyField(int64_t paise) { return QString::fromStdString(moneyFieldText(paise)); }

QString signedMoney(int64_t paise) {
  // The magnitude of the smallest int64 does not fit; format it from its decimal text.
  if (paise == INT64_MIN) return kMinus + money(paise).mid(1);
  // money would write its own ASCII minus, so it gets the magnitude and the sign goes in front:
  // -250 gives "−₹2.50". Zero takes the plus.
  return (paise < 0 ? QString(kMinus) : QStringLiteral("+")) + money(paise < 0 ? -paise : paise);
}

QString qty(double x) {
  const icu::DecimalFormat* fmt = quantityFormat();
  if (!fmt) return QString::number(x);
  icu::UnicodeString out;
  fmt->format(x, out);
  QString text = fromIcu(out);
  // A small negative such as -0.0004 rounds to zero at three decimals but keeps its sign in ICU's
  // text.
  if (text == QStringLiteral("-0")) return QStringLiteral("0");
  return text;
}

QString kg(const FormatContext& ctx, double x) { return qty(x) + QLatin1Char(' ') + ctx.words.kgUnit; }

QString stockKg(const FormatContext& ctx, double x) {
  if (x < 0) {
    // The test is on the rounded text, not the value: -2.5 gets the U+2212 sign, while -0.0004
    // would show as zero and gets none.
    if (qty(-x) != QStringLiteral("0")) return kMinus + kg(ctx, -x);
    return kg(ctx, 0);
  }
  return kg(ctx, x);
}

std::optional<double> parseNum(const QString& text) { return kestrava::parseNum(text.toStdString()); }

QString fmtDate(const FormatContext& ctx, const DateTime& t) { return bySkeleton(ctx.lang, u"yMMMd", t); }

QString fmtTime(const FormatContext& ctx, const DateTime& t) {
  QString text = bySkeleton(ctx.lang, u"jm", t);
  text.replace(QChar(0x202F), QLatin1Char(' '));
  return text;
}

QString dayLabel(const FormatContext& ctx, const DateTime& t, const DateTime& now) {
  CivilTime day = t.toLocal().civil();
  // Calendar dates are compared, not elapsed hours: 23:50 seen at 00:10 is already yesterday. A
  // date after today falls through to the full date.
  DateTime today = now.toLocal().startOfDay();
  if (sameDate(day, today.civil())) return ctx.words.today;
  if (sameDate(day, today.addDays(-1).civil())) return ctx.words.yesterday;
  return fmtDate(ctx, t);
}

QString weightText(const FormatContext& ctx, double gross, double bagKg, double pct, double net) {
  // Zero, negative and NaN values all fail `> 0` and count as no deduction.
  if (!(bagKg > 0) && !(pct > 0)) return kg(ctx, gross);
  QString text = kg(ctx, gross);
  const QString minus = QString(kMinus) + QLatin1Char(' ');
  if (bagKg > 0) text += QLatin1Char(' ') + minus + kg(ctx, bagKg) + ctx.words.bag;
  if (pct > 0) text += QLatin1Char(' ') + minus + qty(pct) + QLatin1Char('%');
  // `net` is printed as given, so the caller must pass one that agrees with the parts: 52.5 less
  // 0.5 is 52, and 2% off that is 50.96.
  text += QStringLiteral(" = ") + kg(ctx, net);
  return text;
}

QString netWeightText(const FormatContext& ctx, double net, double bagKg) {
  QString text = ctx.words.netWeight + QStringLiteral(": ") + kg(ctx, net);
  if (bagKg > 0)
    text += QStringLiteral(" (") + kMinus + QLatin1Char(' ') + kg(ctx, bagKg) + ctx.words.bag + QLatin1Char(')');
  return text;
}

QString lineWeight(const FormatContext& ctx, const Trade& trade) {
  QString text = weightText(ctx, trade.quantity, trade.bagKg, trade.deductionPct, netKg(trade));
  // Only a missing count ends the text here; a recorded 0 still shows, as "0 bags".
  if (!trade.bags) return text;
  const int64_t n = *trade.bags;
  QString count = QString::number(n) + (n == 1 ? ctx.words.bag : ctx.words.bags);
  return text + QStringLiteral(" \u00B7 ") + count;
}

QString itemName(const FormatContext& ctx, const Item& item) {
  return QString::fromStdString(ctx.isMl() ? item.nameMl : item.nameEn);
}

}  // namespace kestrava::format
