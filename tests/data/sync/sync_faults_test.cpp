// Seeded runs of random edits on two devices while the stand-in drops connections, fails pages,
// answers late, stalls a body, refuses tokens and says the cursor is ahead; then a quiet round
// must leave both books equal to the server's book row for row, with nothing left waiting.
//
// Both devices have the ledger holder open, as the program does, so its change-log triggers fire
// on every write of the sync.
//
// KESTRAVA_SYNC_SEED=n re-runs one seed; KESTRAVA_SYNC_SEEDS=n runs seeds 1..n (default 50),
// KESTRAVA_SYNC_SEEDS=a-b seeds a..b.
#include <gtest/gtest.h>

#include <random>

#include "support/virtual_http_clock.h"
#include "support/wait_for.h"
#include "sync_world.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

class Scenario {
 public:
  Scenario(SyncWorld& w, VirtualHttpClock& clock, uint32_t seed) : w_(w), clock_(clock), rng_(seed) {}

  // Gives 0 to n - 1, so pick(3) is 0, 1 or 2. n must be at least 1, since the distribution does
  // not accept a range of 0 to -1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Ids of live rows of a table on a device.
  std::vector<std::string> live(SyncDevice& d, const std::string& table) {
    std::vector<std::string> out;
    auto job = [table](Connection& c) {
      return c.select("SELECT id FROM " + table + " WHERE deleted_at IS NULL ORDER BY id");
    };
    for (const ResultRow& r : wait(d.book->run(std::move(job)))) out.push_back(std::get<std::string>(r.at("id")));
    return out;
  }
  // A random live row, or nothing when the table has none; the early return also keeps pick() from
  // being called with 0.
  std::optional<std::string> any(SyncDevice& d, const std::string& table) {
    auto ids = live(d, table);
    if (ids.empty()) return std::nullopt;
    return ids[pick(static_cast<int>(ids.size()))];
  }
  // Later than every earlier edit on either device, even within one millisecond: with last_ and
  // the clock both at 1000 the result is 1001. The caller has to store it in last_, as edit()
  // does.
  int64_t stamp() { return std::max(last_ + 1, nowMs()); }

  void edit(SyncDevice& d) {
    const int64_t t = last_ = stamp();
    const std::string id = newRowId();
    static const char* codes[] = {"K1", "K2", "K3"};
    const int what = pick(10);
    // Recorded before the edit is tried, so an edit that finds no row to work on still shows in
    // the trace.
    trace_ += (&d == &w_.a ? " A:edit" : " B:edit") + std::to_string(what);
    switch (what) {
      case 0:
        d.exec("INSERT INTO parties (id, created_at, updated_at, name) VALUES (?, ?, ?, ?)",
               {id, t, t, "P" + id.substr(0, 4)});
        break;
      case 1:
        if (auto p = any(d, "parties"))
          d.exec("UPDATE parties SET place = ?, updated_at = ? WHERE id = ?",
                 {"Place " + std::to_string(pick(100)), t, *p});
        break;
      case 2: {
        const std::string code = codes[pick(3)];
        // Only this device's book is asked, so the other device can give the same code to another
        // item before the two sync. A code already taken here is stored as NULL instead.
        const bool free = d.count("SELECT COUNT(*) FROM items WHERE code = ? AND deleted_at IS NULL", {code}) == 0;
        d.exec("INSERT INTO items (id, created_at, updated_at, name_en, name_ml, code) VALUES (?, ?, ?, 'I', 'I', ?)",
               {id, t, t, free ? SqlValue(code) : SqlValue()});
        break;
      }
      case 3: {
        const std::string code = codes[pick(3)];
        if (d.count("SELECT COUNT(*) FROM items WHERE code = ? AND deleted_at IS NULL", {code}) != 0) break;
        if (auto i = any(d, "items")) d.exec("UPDATE items SET code = ?, updated_at = ? WHERE id = ?", {code, t, *i});
        break;
      }
      case 4:
      case 5: {
        // Trades below dereference any(d, "items") unchecked, which holds only because this check
        // has found a live item and nothing in between deletes one.
        const auto item = any(d, "items");
        if (!item) break;
        const auto party = any(d, "parties");
        d.exec(
            "INSERT INTO bills (id, created_at, updated_at, kind, date, party_id) VALUES (?, ?, ?, 'purchase', ?, ?)",
            {id, t, t, int64_t{1760000000 + 86400 * pick(3)}, party ? SqlValue(*party) : SqlValue()});
        // One to four trades. The quantities are multiples of 1.25 up to 50, which a double holds
        // exactly, so comparing books for equality is not upset by rounding. The braced list is
        // evaluated left to right, which fixes the order of the draws in it.
        for (int n = 1 + pick(4); n > 0; --n)
          d.exec(
              "INSERT INTO trades (id, created_at, updated_at, bill_id, item_id, quantity, rate) VALUES (?, ?, ?, ?, "
              "?, ?, ?)",
              {newRowId(), t, t, id, *any(d, "items"), 1.25 * (1 + pick(40)), int64_t{100 * (1 + pick(90))}});
        if (pick(2))
          d.exec(
              "INSERT INTO payments (id, created_at, updated_at, party_id, bill_id, account_id, date, amount, "
              "direction)"
              " VALUES (?, ?, ?, ?, ?, ?, 1760000000, ?, 'paid')",
              {newRowId(), t, t, party ? SqlValue(*party) : SqlValue(), id, std::string(seed_ids::cashAccount),
               int64_t{1000 * (1 + pick(50))}});
        break;
      }
      case 6:
        if (auto line = any(d, "trades"))
          d.exec("UPDATE trades SET quantity = ?, updated_at = ? WHERE id = ?", {0.5 * (1 + pick(99)), t, *line});
        break;
      case 7:
        if (auto bill = any(d, "bills")) {
          // Only trades still live are stamped, so those deleted earlier keep their times. The
          // bill's payments are left as they are and go on pointing at the deleted bill.
          d.exec("UPDATE trades SET deleted_at = ?, updated_at = ? WHERE bill_id = ? AND deleted_at IS NULL",
                 {t, t, *bill});
          d.exec("UPDATE bills SET deleted_at = ?, updated_at = ? WHERE id = ?", {t, t, *bill});
        }
        break;
      case 8: {
        // Just two dates are possible, so both devices often open the same day independently.
        // Within one book, a date that already has a live row is updated rather than inserted
        // again.
        const int64_t date = 1760000000 + 86400 * pick(2);
        const SqlValue day = d.value("SELECT id FROM cash_days WHERE date = ? AND deleted_at IS NULL", {date});
        if (std::holds_alternative<std::monostate>(day)) {
          d.exec("INSERT INTO cash_days (id, created_at, updated_at, date, opening) VALUES (?, ?, ?, ?, ?)",
                 {id, t, t, date, int64_t{100 * pick(50)}});
        } else {
          d.exec("UPDATE cash_days SET counted = ?, updated_at = ? WHERE id = ?", {int64_t{100 * pick(50)}, t, day});
        }
        break;
      }
      default:
        d.exec("UPDATE shop_settings SET business_name = ?, updated_at = ?", {"Shop " + std::to_string(pick(1000)), t});
        break;
    }
  }

  // Picks one of eight faults, or an empty object for a sync without any. The path is drawn even
  // for the kinds that always hit the pull, so every call makes the same three draws.
  QJsonObject fault() {
    const int after = pick(3);
    const char* push = "/v1/sync/push";
    const char* pull = "/v1/sync/pull";
    const char* path = pick(2) ? push : pull;
    switch (pick(9)) {
      case 0:
        return {{"kind", "drop_before"}, {"path", path}, {"after", after}};
      case 1:
        return {{"kind", "drop_after"}, {"path", path}, {"after", after}};
      case 2:
        return {{"kind", "error"}, {"path", path}, {"after", after}, {"status", 503}, {"code", "unavailable"}};
      case 3:
        return {{"kind", "malformed_json"}, {"path", pull}, {"after", after}};
      case 4:
        return {{"kind", "slow_head"}, {"path", path}, {"after", after}, {"delay_ms", 900}};
      case 5:
        return {{"kind", "stalled_body"}, {"path", pull}, {"after", after}};
      case 6:
        return {{"kind", "invalid_token"}, {"path", path}, {"after", after}};
      case 7:
        return {{"kind", "cursor_ahead"}, {"path", pull}, {"after", after}};
      default:
        return {};
    }
  }

  // Empty when the seed ends with both books equal to the server's; otherwise what went wrong.
  std::string run() {
    SyncEngine::Options small;
    // Small limits, so that even these short books tend to need several requests and a fault can
    // land in the middle of a run.
    small.pageSize = 5;
    small.pushLimit = 7;
    w_.newShop(small);
    // The first device goes first because its book is the one pushed whole; the second starts
    // empty and takes what the first has sent.
    w_.a.sync();
    w_.b.sync();
    for (int step = 6 + pick(8); step > 0; --step) {
      SyncDevice& d = pick(2) ? w_.a : w_.b;
      if (pick(2)) {
        for (int n = 1 + pick(3); n > 0; --n) edit(d);
        continue;
      }
      const QJsonObject f = fault();
      if (!f.isEmpty()) w_.fault(f);
      trace_ += (&d == &w_.a ? " A:sync" : " B:sync");
      if (!f.isEmpty()) trace_ += "[" + QJsonDocument(f).toJson(QJsonDocument::Compact).toStdString() + "]";
      try {
        // An empty fault has no kind, so it compares unequal here and takes the plain sync.
        if (f.value("kind") == QLatin1String("stalled_body")) {
          syncThroughAStall(d);
        } else {
          d.sync();
        }
        trace_ += "ok";
      } catch (const ApiException& e) {
        // A faulted sync may end in an ApiException; its code goes into the trace and the scenario
        // carries on. Any other standard exception fails the seed.
        trace_ += e.code().toStdString();
      } catch (const std::exception& e) {
        return std::string("a run failed with ") + e.what();
      }
      // A fault that has not fired must not carry over into a later sync, which may be the other
      // device's.
      w_.service.clearFaults();
    }
    w_.service.clearFaults();
    try {
      // Until a round in which neither device had anything to send; a few rounds at most.
      for (int round = 0;; ++round) {
        if (round == 4) return "still sending after four quiet rounds";
        // Emptied each round, so that the check below sees only this round's pushes. What B pushes
        // reaches A in the next round at the earliest, so one round is not enough; once a round
        // has no push, neither device has missed anything sent during it.
        w_.service.clearRequestLog();
        w_.a.sync();
        w_.b.sync();
        bool pushed = false;
        for (const QJsonValue& r : w_.service.requestLog())
          pushed = pushed || r.toObject().value("target").toString() == "/v1/sync/push";
        if (!pushed) break;
      }
    } catch (const std::exception& e) {
      return std::string("a quiet run failed with ") + e.what();
    }
    for (SyncDevice* d : {&w_.a, &w_.b}) {
      if (d->count("SELECT COUNT(*) FROM sync_outbox") != 0) return "an outbox is not empty";
      if (d->count("SELECT COUNT(*) FROM pragma_foreign_key_check") != 0) return "a book has broken references";
    }
    const BookRows server = w_.serverRows();
    std::string diff = firstDifference(w_.a.rows(), server, "A", "the server");
    if (diff.empty()) diff = firstDifference(w_.b.rows(), server, "B", "the server");
    return diff;
  }
  const std::string& trace() const { return trace_; }

  // A run whose call the service leaves hanging half-way through its body: once the service has
  // stalled it, the client's limit runs out on the virtual clock.
  void syncThroughAStall(SyncDevice& d) {
    // Filled in by the coroutine through a reference, so it has to outlive the task. The engine
    // and the shop are passed as parameters, not captured, because parameters live in the
    // coroutine's own frame.
    std::optional<Outcome<SyncReport>> out;
    auto run = [](SyncEngine& e, QString shop, std::optional<Outcome<SyncReport>>& into) -> QCoro::Task<> {
      into = co_await capture(e.sync(shop));
    };
    auto task = run(*d.engine, d.shopId, out);
    int stalled = 0;
    // The run may stall more than once, so each pass waits for one more firing than it has
    // handled: after the first, stalled is 1 and only a second firing or the end of the run wakes
    // it. A deadline must be armed before the clock moves, or advancing would expire nothing.
    while (!out) {
      // The service's fault list says how often the stall was applied.
      ASSERT_TRUE(waitFor([&] {
        if (out) return true;
        if (clock_.armed().empty()) return false;
        int fired = 0;
        for (const QJsonValue& f : w_.service.faults()) fired += f.toObject().value("fired").toInt();
        return fired > stalled;
      }));
      if (out) break;
      ++stalled;
      clock_.advance(std::chrono::minutes(10));
    }
    // Handed on as an exception, so that run() treats a stalled sync just like a plain one.
    if (out->error) std::rethrow_exception(out->error);
  }

 private:
  SyncWorld& w_;
  VirtualHttpClock& clock_;
  std::mt19937 rng_;
  int64_t last_ = 0;
  // Steps in order, such as " A:edit3 B:sync[...]ok", printed when a seed fails.
  std::string trace_;
};

}  // namespace

TEST(SyncFaults, SeededRunsUnderFaultsEndInStep) {
  // Calls time out only when a test step moves the clock on.
  auto clock = std::make_shared<VirtualHttpClock>();
  // One world serves all seeds; newShop() gives each its own shop and fresh books, while the
  // sign-ins are kept.
  SyncWorld w(HttpTimeouts{std::chrono::seconds(1), std::chrono::seconds(1), std::chrono::seconds(1)}, clock);
  ASSERT_TRUE(w.started);
  uint32_t from = 1, to = 50;
  // A single seed takes precedence over a range when both variables are set.
  if (const QByteArray one = qgetenv("KESTRAVA_SYNC_SEED"); !one.isEmpty()) {
    from = to = one.toUInt();
  } else if (const QByteArray n = qgetenv("KESTRAVA_SYNC_SEEDS"); !n.isEmpty()) {
    // "n" runs seeds 1..n, "a-b" seeds a..b (for runs split over several processes).
    if (const qsizetype dash = n.indexOf('-'); dash > 0) {
      // For "17-32" the dash is at 2, giving seeds 17 to 32. A text that starts with a dash is not
      // taken as a range.
      from = n.left(dash).toUInt();
      to = n.mid(dash + 1).toUInt();
    } else {
      to = n.toUInt();
    }
  }
  for (uint32_t seed = from; seed <= to; ++seed) {
    Scenario scenario(w, *clock, seed);
    const std::string failure = scenario.run();
    if (!failure.empty()) {
      ADD_FAILURE() << "seed " << seed << ": " << failure << " (re-run: KESTRAVA_SYNC_SEED=" << seed << ")\n"
                    << "steps:" << scenario.trace();
      // Stops at the first failing seed, since the world may be left with faults or unsent rows
      // from it.
      break;
    }
  }
}
