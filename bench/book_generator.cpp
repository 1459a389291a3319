/*
 * Fills a database with a made-up trading book drawn from a seeded random generator. generateBook
 * runs writeSetup in one transaction, then one transaction per batch of days, where writeDay
 * writes a day's rows and calls writeBill for each bill. They share one Context, holding the
 * generator, the ids later rows pick from, the running cash and the counts. Setup must come first,
 * since bills pick from the parties it adds. generateBookNow runs the same task while blocking and
 * hands an exception on to its caller.
 */
#include "book_generator.h"

#include <QElapsedTimer>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/app_database_statements.h"
#include "data/record_ids.h"
#include "data/seeds.h"

namespace kestrava::bench {

// Busier books put fewer days in a transaction: 7 days of 50 bills make 350 bills, 3 days of 200
// make 600.
BookShape shapeOf(BookSize size) {
  switch (size) {
    case BookSize::oneYear:
      return {365, 50, 7, 1};
    case BookSize::oneYearBusy:
      return {365, 200, 3, 1};
    case BookSize::twoAndHalfYears:
      return {912, 200, 3, 1};
    case BookSize::fiveYears:
      return {1825, 200, 3, 1};
  }
  // A value outside the enum gets BookShape's defaults, which match the one-year shape.
  return {};
}

const char* nameOf(BookSize size) {
  switch (size) {
    case BookSize::oneYear:
      return "1 year, 50 bills a day";
    case BookSize::oneYearBusy:
      return "1 year, 200 bills a day";
    case BookSize::twoAndHalfYears:
      return "2.5 years, 200 bills a day";
    case BookSize::fiveYears:
      return "5 years, 200 bills a day";
  }
  return "";
}

const char* tagOf(BookSize size) {
  switch (size) {
    case BookSize::oneYear:
      return "1y";
    case BookSize::oneYearBusy:
      return "1y200";
    case BookSize::twoAndHalfYears:
      return "2.5y";
    case BookSize::fiveYears:
      return "5y";
  }
  return "";
}

// Compares against tagOf, so the tags are spelled in one place, but finds only sizes listed in
// kAllBookSizes. On false, size is left untouched.
bool sizeFromTag(std::string_view tag, BookSize& size) {
  for (BookSize s : kAllBookSizes) {
    if (tag == tagOf(s)) {
      size = s;
      return true;
    }
  }
  return false;
}

namespace {

// Has no lock and relies on the transactions running one after another. The random values all come
// from rng, so adding or moving a draw shifts the ones that follow and gives a different book.
struct Context {
  BookShape shape;
  std::mt19937 rng;
  std::vector<std::string> items;
  std::vector<std::string> accounts;
  std::vector<std::string> parties;
  int64_t cash = 0;
  GenerationStats stats;

  int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng); }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    // v must not be empty: the upper bound would be -1, below the lower one, which the
    // distribution does not allow.
    return v[static_cast<size_t>(between(0, static_cast<int>(v.size()) - 1))];
  }
};

DateTime dayAt(int day, int minuteOfDay) {
  // Day 40 goes in as January 41, so this counts on DateTime::local carrying days over into later
  // months.
  return DateTime::local(2021, 1, 1 + day, minuteOfDay / 60, minuteOfDay % 60);
}

void writeSetup(Connection& c, const AppDatabase& db, Context& x) {
  for (int i = 0; i < 2; ++i) {
    AccountsInsert opt;
    const std::string id = newId();
    opt.id = id;
    opt.sortOrder = int64_t{i + 1};
    insertRow(c, db.accounts, AccountsCompanion::insert("Bank " + std::to_string(i + 1), AccountKind::bank, opt));
    x.accounts.push_back(id);
    ++x.stats.rows;
  }
  // 240 parties at 50 bills a day, 840 at 200.
  const int parties = 40 + x.shape.billsPerDay * 4;
  for (int i = 0; i < parties; ++i) {
    PartiesInsert opt;
    opt.phone = "98470" + std::to_string(10000 + i);
    opt.place = i % 3 == 0 ? "Kochi" : "Thrissur";
    opt.openingBalance = int64_t{x.between(-50000, 50000) * 100};
    const std::string id = newId();
    insertRow(c, db.parties,
              PartiesCompanion::insert("Party " + std::to_string(i), opt).copyWith({.id = Value<std::string>(id)}));
    x.parties.push_back(id);
    ++x.stats.rows;
  }
}

void writeBill(Connection& c, const AppDatabase& db, Context& x, int day, int index) {
  const bool purchase = x.chance(0.7);
  // Spreads the bills evenly over the ten hours from 08:00. At 200 a day, index 1 falls at 08:03
  // and index 199 at 480 + 597 minutes, which is 17:57.
  const DateTime when = dayAt(day, 8 * 60 + index * 600 / x.shape.billsPerDay);
  BillsInsert opt;
  opt.partyId = x.chance(0.9) ? Nullable<std::string>(x.pick(x.parties)) : Nullable<std::string>();
  opt.roundOff = int64_t{x.between(-50, 50)};
  opt.lineRounding = x.chance(0.5) ? LineRounding::floor : LineRounding::none;
  const std::string id = newId();
  // The bill, its lines and its payment must all carry this same rev.
  const std::string rev = newId();
  insertRow(
      c, db.bills,
      BillsCompanion::insert(purchase ? TradeKind::purchase : TradeKind::sale, when, opt)
          .copyWith({.id = Value<std::string>(id), .rev = Value<Nullable<std::string>>(Nullable<std::string>(rev))}));
  ++x.stats.rows;
  ++x.stats.bills;

  int64_t total = 0;
  const int lines = x.between(1, 4);
  for (int l = 0; l < lines; ++l) {
    const double kg = x.between(50, 50000) / 100.0;
    const int64_t rate = x.between(2000, 60000);
    TradesInsert lineOpt;
    lineOpt.bags = x.chance(0.6) ? Nullable<int64_t>(x.between(1, 12)) : Nullable<int64_t>();
    lineOpt.deductionPct = x.chance(0.2) ? x.between(1, 20) / 10.0 : 0.0;
    lineOpt.bagKg = x.chance(0.6) ? x.between(1, 30) / 10.0 : 0.0;
    insertRow(c, db.trades,
              TradesCompanion::insert(id, x.pick(x.items), kg, rate, lineOpt)
                  .copyWith({.billRev = Value<Nullable<std::string>>(Nullable<std::string>(rev))}));
    ++x.stats.rows;
    // The fraction is dropped per line: 12.5 kg at 2001 adds 25012. Bags, deduction and round-off
    // do not enter this sum.
    total += static_cast<int64_t>(kg * static_cast<double>(rate));
  }
  if (x.chance(0.8)) {
    PaymentsInsert pay;
    pay.partyId = opt.partyId.value();
    pay.billId = Nullable<std::string>(id);
    pay.billRev = Nullable<std::string>(rev);
    // Cash is also in x.accounts beside the two banks, so about 80% of payments use it: 0.7 plus a
    // third of 0.3.
    const std::string account = x.chance(0.7) ? std::string(seed_ids::cashAccount) : x.pick(x.accounts);
    insertRow(c, db.payments,
              PaymentsCompanion::insert(account, when, total,
                                        purchase ? PaymentDirection::paid : PaymentDirection::received, pay));
    ++x.stats.rows;
  }
}

void writeDay(Connection& c, const AppDatabase& db, Context& x, int day) {
  const DateTime midnight = dayAt(day, 0);
  CashDaysCompanion cashDay;
  cashDay.id = cashDayId(midnight);
  cashDay.date = midnight;
  cashDay.opening = x.cash;
  cashDay.counted = x.chance(0.5) ? Nullable<int64_t>(x.cash) : Nullable<int64_t>();
  // The id is made from the date, so a row already there for that day is updated instead of
  // clashing.
  insertOrUpdateRow(c, db.cashDays, cashDay);
  ++x.stats.rows;

  for (const auto& item : x.items) {
    RatesInsert opt;
    opt.market = "Kochi";
    insertRow(c, db.rates, RatesCompanion::insert(item, dayAt(day, 7 * 60), x.between(2000, 60000), opt));
    ++x.stats.rows;
  }
  for (int i = 0; i < x.shape.billsPerDay; ++i) writeBill(c, db, x, day, i);
  for (int i = 0; i < 3; ++i) {
    NoteInsert note;
    note.note = "Expense " + std::to_string(i);
    insertRow(c, db.expenses,
              ExpensesCompanion::insert(dayAt(day, 12 * 60 + i), std::string(seed_ids::cashAccount),
                                        x.between(1000, 200000), note));
    ++x.stats.rows;
  }
  insertRow(c, db.cashAdds, CashAddsCompanion::insert(dayAt(day, 9 * 60), x.between(10000, 1000000)));
  ++x.stats.rows;
  if (x.chance(0.3)) {
    insertRow(c, db.transfers,
              TransfersCompanion::insert(std::string(seed_ids::cashAccount), x.pick(x.accounts), dayAt(day, 17 * 60),
                                         x.between(100000, 5000000)));
    ++x.stats.rows;
  }
  if (x.chance(0.1)) {
    insertRow(c, db.stockLosses,
              StockLossesCompanion::insert(x.pick(x.items), dayAt(day, 18 * 60), x.between(1, 500) / 10.0));
    ++x.stats.rows;
  }
  // Moves the next day's opening by a random step; the day's payments and expenses do not feed
  // into it.
  x.cash += x.between(-100000, 100000);
}

}  // namespace

QCoro::Task<GenerationStats> generateBook(AppDatabase& db, BookShape shape) {
  // The jobs share ownership of the context, but hold db only by pointer, so db must outlive the
  // task.
  auto x = std::make_shared<Context>();
  x->shape = shape;
  x->rng.seed(shape.seed);
  x->items = {seed_ids::itemCC, seed_ids::itemDA, seed_ids::itemRA, seed_ids::itemGA, seed_ids::itemBP};
  x->accounts = {seed_ids::cashAccount};
  const AppDatabase* book = &db;

  QElapsedTimer clock;
  clock.start();
  auto setup = [x, book](Connection& c) { writeSetup(c, *book, *x); };
  auto setupTask = db.transaction(std::move(setup));
  co_await std::move(setupTask);
  // daysPerTransaction must be above zero or the loop never advances. With 365 days in batches of
  // 7, 52 full batches leave a last one holding only day 364.
  for (int first = 0; first < shape.days; first += shape.daysPerTransaction) {
    const int last = std::min(shape.days, first + shape.daysPerTransaction);
    auto days = [x, book, first, last](Connection& c) {
      for (int d = first; d < last; ++d) writeDay(c, *book, *x, d);
    };
    auto task = db.transaction(std::move(days));
    co_await std::move(task);
  }
  // Covers the setup as well as the days, as the row count does.
  x->stats.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  co_return x->stats;
}

QCoro::Task<GenerationStats> generateBook(AppDatabase& db, BookSize size) {
  auto task = generateBook(db, shapeOf(size));
  co_return co_await std::move(task);
}

namespace {

struct Outcome {
  GenerationStats stats;
  std::exception_ptr error;
};

// QCoro::waitFor never returns when its task throws, so the error is carried out by hand.
QCoro::Task<Outcome> captured(AppDatabase& db, BookShape shape) {
  Outcome out;
  try {
    auto task = generateBook(db, shape);
    out.stats = co_await std::move(task);
  } catch (...) {
    out.error = std::current_exception();
  }
  co_return out;
}

}  // namespace

GenerationStats generateBookNow(AppDatabase& db, BookShape shape) {
  Outcome out = QCoro::waitFor(captured(db, shape));
  // With an error set, the stats are still at their defaults, so it is thrown before they can be
  // returned.
  if (out.error) std::rethrow_exception(out.error);
  return out.stats;
}

GenerationStats generateBookNow(AppDatabase& db, BookSize size) { return generateBookNow(db, shapeOf(size)); }

}  // namespace kestrava::bench
