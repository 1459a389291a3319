/*
 * Implements the date-times, enum names, value texts and edited copies that the row types rely on.
 * A date-time is a count of microseconds since the epoch plus a UTC flag; calendar fields are
 * worked out on demand by civil, and utc and local turn fields back into a count. Dates beyond the
 * supported span raise std::range_error in the checked constructors and arithmetic. Rows are
 * edited by copyWith, which applies the given changes to a copy through the take overloads. The
 * one piece of shared mutable state is the replaceable program clock, guarded by a mutex.
 */
#include "domain/rows.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "domain/program_clock.h"

namespace kestrava {

// ---------------------------------------------------------------- date-time

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;

// Built-in division rounds toward zero, which would put times before 1970 in the wrong unit: -1 /
// 1000 is 0, while floorDiv gives -1.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
// For a positive b the result lies in 0 to b - 1, also for negative a: -1 by 1000 gives 999.
int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

void checkRange(int64_t micros) {
  if (micros > DateTime::kMaxMicros || micros < -DateTime::kMaxMicros) throw std::range_error("date-time out of range");
}

void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  // Counts days from 1 March of year 0, so a leap day falls at the end of the counted year, and
  // splits them into 400-year eras of 146097 days. Day 0 becomes 719468: era 4, year 369 of the
  // era, day 306, which is 1970-01-01.
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March as 0, so 10 and 11 are January and February, which belong to the
  // next calendar year; the last term of y adds that year.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// Returns false when the platform cannot convert the time, and civil then falls back to UTC
// fields.
bool localTm(int64_t seconds, std::tm& out) {
  const std::time_t t = static_cast<std::time_t>(seconds);
#ifdef _WIN32
  return localtime_s(&out, &t) == 0;
#else
  return localtime_r(&t, &out) != nullptr;
#endif
}

// Seconds since the epoch of local wall-clock fields; fields may be out of range.
int64_t localSeconds(int64_t year, int month, int day, int hour, int minute, int second) {
  // Normalise the date part ourselves so that tm_year/tm_mon stay in range, then let mktime
  // apply the zone's offset (and carry hours, minutes and seconds).
  int64_t y;
  int m, d;
  // The day is added as a plain offset from the first of the month, so 32 January becomes 1
  // February.
  civilFromDays(daysFromCivil(year, month, 1) + (day - 1), y, m, d);
  if (y - 1900 > INT32_MAX || y - 1900 < INT32_MIN) throw std::range_error("date-time out of range");
  std::tm tm{};
  tm.tm_year = static_cast<int>(y - 1900);
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime decide whether daylight saving applies at that date.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) {
    // -1 is also 1969-12-31 23:59:59 UTC; tell it apart by reading it back.
    std::tm back{};
    if (!localTm(-1, back) || back.tm_year != tm.tm_year || back.tm_mon != tm.tm_mon || back.tm_mday != tm.tm_mday)
      throw std::range_error("date-time out of range");
  }
  return static_cast<int64_t>(t);
}

int64_t checkedMicros(int64_t seconds, int64_t micros) {
  int64_t out;
  // Overflow is tested before the range, since the wide year limit of the callers still lets it
  // happen: the year 400,000 is about 1.26e13 seconds, too many for 64 bits once in microseconds.
  if (__builtin_mul_overflow(seconds, kMicrosPerSecond, &out) || __builtin_add_overflow(out, micros, &out))
    throw std::range_error("date-time out of range");
  checkRange(out);
  return out;
}

}  // namespace

int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Carries months outside 1 to 12 into the year: month 13 is January of the next year, month 0
  // December of the previous one.
  y += floorDiv(m - 1, 12);
  m = floorMod(m - 1, 12) + 1;
  // January and February count with the year before, matching the March-based year of
  // civilFromDays, which this function inverts.
  y -= m <= 2;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DateTime DateTime::fromMicros(int64_t micros, bool isUtc) {
  checkRange(micros);
  return DateTime(micros, isUtc);
}

DateTime DateTime::utcFromMillis(int64_t ms) {
  // Compares in milliseconds, before multiplying, so the product cannot overflow.
  if (ms > kMaxMicros / 1000 || ms < -kMaxMicros / 1000) throw std::range_error("date-time out of range");
  return DateTime(ms * 1000, true);
}

DateTime DateTime::localFromMillis(int64_t ms) { return utcFromMillis(ms).toLocal(); }

DateTime DateTime::localFromSeconds(int64_t seconds) {
  if (seconds > kMaxMicros / kMicrosPerSecond || seconds < -kMaxMicros / kMicrosPerSecond)
    throw std::range_error("date-time out of range");
  return DateTime(seconds * kMicrosPerSecond, false);
}

DateTime DateTime::utc(int64_t year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond) {
  // A coarse limit that keeps the day and second arithmetic within 64 bits; checkedMicros then
  // applies the exact one.
  if (year > 400'000 || year < -400'000) throw std::range_error("date-time out of range");
  const int64_t days = daysFromCivil(year, month, 1) + (day - 1);
  const int64_t seconds = days * 86'400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  return DateTime(checkedMicros(seconds, int64_t{millisecond} * 1000 + microsecond), true);
}

DateTime DateTime::local(int64_t year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond) {
  if (year > 400'000 || year < -400'000) throw std::range_error("date-time out of range");
  const int64_t seconds = localSeconds(year, month, day, hour, minute, second);
  return DateTime(checkedMicros(seconds, int64_t{millisecond} * 1000 + microsecond), false);
}

namespace {

// The lock guards micros; an empty function means the system clock is used.
struct ClockSlot {
  std::mutex lock;
  std::function<int64_t()> micros;
};

ClockSlot& clockSlot() {
  // Built on first use, so the clock can be set or read during the start-up of other static
  // objects.
  static ClockSlot slot;
  return slot;
}

}  // namespace

// Hands back the previous clock, so a caller can restore it later. Passing an empty function
// returns to system time.
std::function<int64_t()> setProgramClock(std::function<int64_t()> micros) {
  ClockSlot& slot = clockSlot();
  const std::lock_guard<std::mutex> hold(slot.lock);
  return std::exchange(slot.micros, std::move(micros));
}

DateTime DateTime::now() {
  std::function<int64_t()> clock;
  {
    ClockSlot& slot = clockSlot();
    const std::lock_guard<std::mutex> hold(slot.lock);
    // Copies the function and calls it after the lock is released, so a clock that itself calls
    // now or setProgramClock does not deadlock, and a slow one does not block other threads.
    clock = slot.micros;
  }
  if (clock) return DateTime(clock(), false);
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return DateTime(us, false);
}

// Rounds down, so one microsecond before the epoch is millisecond -1, not 0.
int64_t DateTime::millisecondsSinceEpoch() const { return floorDiv(micros_, 1000); }
int64_t DateTime::secondsSinceEpoch() const { return floorDiv(micros_, kMicrosPerSecond); }

CivilTime DateTime::civil() const {
  CivilTime c;
  const int64_t seconds = floorDiv(micros_, kMicrosPerSecond);
  c.microsecond = static_cast<int>(floorMod(micros_, kMicrosPerSecond));
  int64_t days;
  int64_t secOfDay;
  std::tm tm{};
  // Local times take their fields from the platform's zone rules; UTC times, and local ones the
  // platform cannot convert, are split arithmetically.
  if (!utc_ && localTm(seconds, tm)) {
    c.year = int64_t{tm.tm_year} + 1900;
    c.month = tm.tm_mon + 1;
    c.day = tm.tm_mday;
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec;
    days = daysFromCivil(c.year, c.month, c.day);
  } else {
    days = floorDiv(seconds, 86'400);
    secOfDay = floorMod(seconds, 86'400);
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = static_cast<int>(secOfDay / 3600);
    c.minute = static_cast<int>(secOfDay / 60 % 60);
    c.second = static_cast<int>(secOfDay % 60);
  }
  // Day 0 gives 3 + 1 = 4, Thursday, with Monday as 1 and Sunday as 7. For local times days comes
  // from the local date, so the weekday agrees with it.
  c.weekday = static_cast<int>(floorMod(days + 3, 7)) + 1;  // 1970-01-01 was a Thursday
  return c;
}

DateTime DateTime::startOfDay() const {
  const CivilTime c = civil();
  // Rebuilt from the date instead of subtracting the hours passed, because a local day with a
  // clock change is not 24 hours long.
  return utc_ ? utc(c.year, c.month, c.day) : local(c.year, c.month, c.day);
}

// Keeps the time on the clock and moves the date, so across a daylight saving change the elapsed
// time is not a multiple of 24 hours. A day past the month's end carries over in utc and local.
DateTime DateTime::addDays(int days) const {
  const CivilTime c = civil();
  const int ms = c.microsecond / 1000, us = c.microsecond % 1000;
  return utc_ ? utc(c.year, c.month, c.day + days, c.hour, c.minute, c.second, ms, us)
              : local(c.year, c.month, c.day + days, c.hour, c.minute, c.second, ms, us);
}

// Adds elapsed time, unlike addDays: 24 hours across a clock change land on a different hour.
DateTime DateTime::addMicroseconds(int64_t micros) const {
  int64_t out;
  if (__builtin_add_overflow(micros_, micros, &out)) throw std::range_error("date-time out of range");
  checkRange(out);
  return DateTime(out, utc_);
}

namespace {
std::string padded(int64_t v, int width) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  // The sign goes in front of the padding and is not counted in the width: -5 at width 4 is
  // "-0005".
  return v < 0 ? "-" + digits : digits;
}
}  // namespace

std::string toText(const DateTime& t) {
  const CivilTime c = t.civil();
  std::string out = padded(c.year, 4) + "-" + padded(c.month, 2) + "-" + padded(c.day, 2) + " " + padded(c.hour, 2) +
                    ":" + padded(c.minute, 2) + ":" + padded(c.second, 2) + "." + padded(c.microsecond / 1000, 3);
  // Microseconds appear when they are not zero: 123000 ends in ".123", 123045 in ".123045".
  if (c.microsecond % 1000 != 0) out += padded(c.microsecond % 1000, 3);
  if (t.isUtc()) out += 'Z';
  return out;
}

// The day is that of the date-time's own zone, so one instant can have different keys as UTC and
// as local. For years 0 to 9999 the keys sort as text in date order.
std::string dayKey(const DateTime& t) {
  const CivilTime c = t.civil();
  return padded(c.year, 4) + "-" + padded(c.month, 2) + "-" + padded(c.day, 2);
}

int64_t nowMs() {
  // Reads the system clock directly; a clock given to setProgramClock has no effect here.
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return floorDiv(us, 1000);
}

namespace UtcMillis {
// Storing rounds down to the millisecond and drops the zone flag, so a value read back is in UTC
// and may be up to 999 microseconds earlier.
int64_t toSql(const DateTime& t) { return t.millisecondsSinceEpoch(); }
DateTime fromSql(int64_t ms) { return DateTime::utcFromMillis(ms); }
}  // namespace UtcMillis

// ---------------------------------------------------------------- enumerations

namespace {
// The position of the name becomes the enum value. Matching is exact, including case, and an
// unknown name throws.
template <typename E, size_t N>
E fromNames(std::string_view name, const std::array<std::string_view, N>& names) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<E>(i);
  throw std::invalid_argument("No enum value with that name");
}
// These arrays serve both directions by position, so their order must follow the enumerators'
// values, and a changed word is no longer accepted under its old spelling.
constexpr std::array<std::string_view, 2> kTradeKindNames = {"purchase", "sale"};
constexpr std::array<std::string_view, 2> kAccountKindNames = {"cash", "bank"};
constexpr std::array<std::string_view, 2> kDirectionNames = {"received", "paid"};
constexpr std::array<std::string_view, 2> kLineRoundingNames = {"none", "floor"};
}  // namespace

// at throws std::out_of_range for a value with no name, such as one cast from a bad number.
std::string_view enumName(TradeKind v) { return kTradeKindNames.at(static_cast<size_t>(v)); }
std::string_view enumName(AccountKind v) { return kAccountKindNames.at(static_cast<size_t>(v)); }
std::string_view enumName(PaymentDirection v) { return kDirectionNames.at(static_cast<size_t>(v)); }
std::string_view enumName(LineRounding v) { return kLineRoundingNames.at(static_cast<size_t>(v)); }

// The form with the type in front is for display; enumFromName accepts the bare name and rejects
// this one.
std::string enumText(TradeKind v) { return "TradeKind." + std::string(enumName(v)); }
std::string enumText(AccountKind v) { return "AccountKind." + std::string(enumName(v)); }
std::string enumText(PaymentDirection v) { return "PaymentDirection." + std::string(enumName(v)); }
std::string enumText(LineRounding v) { return "LineRounding." + std::string(enumName(v)); }

template <>
TradeKind enumFromName<TradeKind>(std::string_view name) {
  return fromNames<TradeKind>(name, kTradeKindNames);
}
template <>
AccountKind enumFromName<AccountKind>(std::string_view name) {
  return fromNames<AccountKind>(name, kAccountKindNames);
}
template <>
PaymentDirection enumFromName<PaymentDirection>(std::string_view name) {
  return fromNames<PaymentDirection>(name, kDirectionNames);
}
template <>
LineRounding enumFromName<LineRounding>(std::string_view name) {
  return fromNames<LineRounding>(name, kLineRoundingNames);
}

// ---------------------------------------------------------------- texts

const SqlValue* findColumn(const ColumnMap& map, std::string_view column) {
  // The first match wins. The pointer leads into the map and is good while the map lives
  // unchanged; null means the column is absent, which differs from a column holding a null value.
  for (const auto& [name, value] : map)
    if (name == column) return &value;
  return nullptr;
}

std::string realText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  const double mag = std::fabs(v);
  // Very small and very large numbers use an exponent, which also keeps the fixed form within buf:
  // 1e300 written out would need 301 digits. Zero is excluded here and becomes "0.0".
  if (mag != 0.0 && (mag < 1e-6 || mag >= 1e21)) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    // "1.5e-07" -> "1.5e-7", "1e+21" stays.
    const size_t e = s.find('e');
    // Skips the "e" and its sign, then strips leading zeros while leaving at least one digit.
    size_t digits = e + 2;
    while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
    return s;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string s(buf, r.ptr);
  // A whole number keeps a decimal point, so 2 reads "2.0" and differs from the integer text "2".
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

namespace rows_detail {
std::string valueText(const std::string& v) { return v; }
std::string valueText(int64_t v) { return std::to_string(v); }
// std::to_string would give six fixed decimals; realText writes 0.1 as "0.1".
std::string valueText(double v) { return realText(v); }
std::string valueText(bool v) { return v ? "true" : "false"; }
std::string valueText(const DateTime& v) { return toText(v); }
std::string valueText(TradeKind v) { return enumText(v); }
std::string valueText(AccountKind v) { return enumText(v); }
std::string valueText(PaymentDirection v) { return enumText(v); }
std::string valueText(LineRounding v) { return enumText(v); }
}  // namespace rows_detail

// ---------------------------------------------------------------- copies

namespace {
// For fields that cannot be cleared: an empty change keeps the current value.
template <typename T, typename U>
void take(T& field, const std::optional<U>& given) {
  if (given) field = *given;
}
// Nullable fields need three cases: not present keeps the field, present with a value sets it, and
// present but empty clears it.
template <typename T, typename U>
void take(std::optional<T>& field, const Value<std::optional<U>>& given) {
  if (given.present()) field = given.value();
}
template <typename T, typename U>
void take(SlimOptional<T>& field, const Value<std::optional<U>>& given) {
  if (given.present()) field = given.value();
}
}  // namespace

// Works on a copy, so the original row stays as it was. Fields without a take line, such as id,
// carry over; a newly editable field needs a line here or its change is ignored. updatedAt is not
// stamped automatically, so the caller must supply it.
Item Item::copyWith(const ItemChanges& c) const {
  Item r = *this;
  take(r.nameEn, c.nameEn);
  take(r.nameMl, c.nameMl);
  take(r.code, c.code);
  take(r.openingStock, c.openingStock);
  take(r.openingRate, c.openingRate);
  take(r.updatedAt, c.updatedAt);
  return r;
}

Party Party::copyWith(const PartyChanges& c) const {
  Party r = *this;
  take(r.name, c.name);
  take(r.phone, c.phone);
  take(r.place, c.place);
  take(r.openingBalance, c.openingBalance);
  take(r.updatedAt, c.updatedAt);
  return r;
}

// rev moves only if the caller gives a new one. lineRounding has no line here and carries over, so
// an edited bill keeps the rounding its line amounts are computed with.
Bill Bill::copyWith(const BillChanges& c) const {
  Bill r = *this;
  take(r.kind, c.kind);
  take(r.date, c.date);
  take(r.partyId, c.partyId);
  take(r.note, c.note);
  take(r.roundOff, c.roundOff);
  take(r.rev, c.rev);
  take(r.updatedAt, c.updatedAt);
  return r;
}

Trade Trade::copyWith(const TradeChanges& c) const {
  Trade r = *this;
  take(r.itemId, c.itemId);
  take(r.quantity, c.quantity);
  take(r.bags, c.bags);
  take(r.bagKg, c.bagKg);
  take(r.rate, c.rate);
  return r;
}

Account Account::copyWith(const AccountChanges& c) const {
  Account r = *this;
  take(r.name, c.name);
  take(r.archived, c.archived);
  take(r.updatedAt, c.updatedAt);
  return r;
}

Payment Payment::copyWith(const PaymentChanges& c) const {
  Payment r = *this;
  take(r.accountId, c.accountId);
  take(r.date, c.date);
  take(r.amount, c.amount);
  take(r.direction, c.direction);
  take(r.note, c.note);
  take(r.updatedAt, c.updatedAt);
  return r;
}

MarketRate MarketRate::copyWith(const MarketRateChanges& c) const {
  MarketRate r = *this;
  take(r.rate, c.rate);
  take(r.updatedAt, c.updatedAt);
  return r;
}

Transfer Transfer::copyWith(const TransferChanges& c) const {
  Transfer r = *this;
  take(r.fromAccountId, c.fromAccountId);
  take(r.toAccountId, c.toAccountId);
  take(r.date, c.date);
  take(r.amount, c.amount);
  take(r.person, c.person);
  take(r.note, c.note);
  take(r.updatedAt, c.updatedAt);
  return r;
}

Expense Expense::copyWith(const ExpenseChanges& c) const {
  Expense r = *this;
  take(r.date, c.date);
  take(r.accountId, c.accountId);
  take(r.amount, c.amount);
  take(r.note, c.note);
  take(r.updatedAt, c.updatedAt);
  return r;
}

CashAdd CashAdd::copyWith(const CashAddChanges& c) const {
  CashAdd r = *this;
  take(r.date, c.date);
  take(r.amount, c.amount);
  take(r.note, c.note);
  take(r.updatedAt, c.updatedAt);
  return r;
}

// itemId and deletedAt carry over, so an edit can neither move a loss to another item nor delete
// or restore it.
StockLoss StockLoss::copyWith(const StockLossChanges& c) const {
  StockLoss r = *this;
  take(r.date, c.date);
  take(r.kg, c.kg);
  take(r.note, c.note);
  take(r.updatedAt, c.updatedAt);
  return r;
}

CashDay CashDay::copyWith(const CashDayChanges& c) const {
  CashDay r = *this;
  take(r.opening, c.opening);
  take(r.counted, c.counted);
  take(r.updatedAt, c.updatedAt);
  return r;
}

// ---------------------------------------------------------------- column maps

#define KESTRAVA_ROW_COLUMNS(R) \
  ColumnMap R::toColumns(bool nullToAbsent) const { return rowColumns(*this, nullToAbsent); }
// A row type listed here must declare toColumns; its columns come from the shared rowColumns, so
// there is no column list to maintain in this place.
KESTRAVA_ROW_COLUMNS(Item)
KESTRAVA_ROW_COLUMNS(Party)
KESTRAVA_ROW_COLUMNS(Bill)
KESTRAVA_ROW_COLUMNS(Account)
KESTRAVA_ROW_COLUMNS(Payment)
KESTRAVA_ROW_COLUMNS(MarketRate)
KESTRAVA_ROW_COLUMNS(Transfer)
KESTRAVA_ROW_COLUMNS(Expense)
KESTRAVA_ROW_COLUMNS(CashAdd)
KESTRAVA_ROW_COLUMNS(StockLoss)
#undef KESTRAVA_ROW_COLUMNS

}  // namespace kestrava
