// Sync runs between real books and the real stand-in service: two devices staying in step, the
// server's verdicts, pages that must not be written, a shop that changes during a run.
#include <gtest/gtest.h>

#include <QTimer>

#include "sync_world.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

std::string addParty(SyncDevice& d, const std::string& name) {
  const std::string id = newRowId();
  const int64_t t = nowMs();
  d.exec("INSERT INTO parties (id, created_at, updated_at, name) VALUES (?, ?, ?, ?)", {id, t, t, name});
  return id;
}

std::string addItem(SyncDevice& d, const std::string& name, SqlValue code = {}) {
  const std::string id = newRowId();
  const int64_t t = nowMs();
  d.exec("INSERT INTO items (id, created_at, updated_at, name_en, name_ml, code) VALUES (?, ?, ?, ?, ?, ?)",
         {id, t, t, name, name, code});
  return id;
}

struct NewBill {
  std::string id;
  std::vector<std::string> lines;
  std::string payment;
};

NewBill addBill(SyncDevice& d, const SqlValue& party, int lines) {
  NewBill b{newRowId(), {}, newRowId()};
  const int64_t t = nowMs();
  d.exec("INSERT INTO bills (id, created_at, updated_at, kind, date, party_id) VALUES (?, ?, ?, 'sale', ?, ?)",
         {b.id, t, t, int64_t{1760000000}, party});
  for (int i = 0; i < lines; ++i) {
    b.lines.push_back(newRowId());
    d.exec(
        "INSERT INTO trades (id, created_at, updated_at, bill_id, item_id, quantity, rate) VALUES (?, ?, ?, ?, ?, ?, "
        "?)",
        {b.lines.back(), t, t, b.id, std::string(seed_ids::itemCC), 10.5 + i, int64_t{4200}});
  }
  d.exec(
      "INSERT INTO payments (id, created_at, updated_at, party_id, bill_id, account_id, date, amount, direction)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'received')",
      {b.payment, t, t, party, b.id, std::string(seed_ids::cashAccount), int64_t{1760000000}, int64_t{50000}});
  return b;
}

int64_t outbox(SyncDevice& d) { return d.count("SELECT COUNT(*) FROM sync_outbox"); }

void expectInStep(SyncWorld& w) {
  const BookRows server = w.serverRows();
  EXPECT_EQ(firstDifference(w.a.rows(), server, "A", "the server"), "");
  EXPECT_EQ(firstDifference(w.b.rows(), server, "B", "the server"), "");
  EXPECT_EQ(outbox(w.a), 0);
  EXPECT_EQ(outbox(w.b), 0);
}

std::optional<ApiException> syncFailure(SyncDevice& d) {
  try {
    d.sync();
  } catch (const ApiException& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not an ApiException: " << e.what();
    return std::nullopt;
  }
  return std::nullopt;
}

template <class T>
std::string apiFailureOf(QCoro::Task<T> task) {
  try {
    wait(std::move(task));
  } catch (const ApiException& e) {
    return e.code().toStdString();
  } catch (const std::exception& e) {
    return std::string("not an ApiException: ") + e.what();
  }
  return "did not fail";
}

QJsonObject verdict(const std::string& table, const std::string& id, const char* status) {
  return {{"kind", "verdict"},
          {"table", QString::fromStdString(table)},
          {"id", QString::fromStdString(id)},
          {"status", status}};
}

}  // namespace

TEST(SyncEngine, TwoBooksStayInStepThroughEditsDeletionsAndNewBills) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  ASSERT_NE(w.a.deviceId(), w.b.deviceId());
  w.newShop();
  const std::string party = addParty(w.a, "Ravi");
  const NewBill first = addBill(w.a, party, 2);
  w.a.sync();
  w.b.sync();
  expectInStep(w);
  EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM trades WHERE bill_id = ?", {first.id}), 2);
  // Pulled rows queue nothing on the device that took them.
  EXPECT_EQ(outbox(w.b), 0);

  // Each device changes something; the other learns it.
  const int64_t later = nowMs() + 5;
  w.b.exec("UPDATE trades SET quantity = 99.25, updated_at = ? WHERE id = ?", {later, first.lines[0]});
  w.b.exec("UPDATE payments SET deleted_at = ?, updated_at = ? WHERE id = ?", {later, later, first.payment});
  const NewBill second = addBill(w.b, SqlValue(), 3);
  w.a.exec("UPDATE parties SET place = 'Aluva', updated_at = ? WHERE id = ?", {later, party});
  w.b.sync();
  w.a.sync();
  w.b.sync();
  expectInStep(w);
  EXPECT_EQ(std::get<double>(w.a.value("SELECT quantity FROM trades WHERE id = ?", {first.lines[0]})), 99.25);
  EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM payments WHERE id = ? AND deleted_at IS NOT NULL", {first.payment}), 1);
  EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM trades WHERE bill_id = ?", {second.id}), 3);
  EXPECT_EQ(std::get<std::string>(w.b.value("SELECT place FROM parties WHERE id = ?", {party})), "Aluva");

  // Both edit the same row: the later change wins on both.
  w.a.exec("UPDATE parties SET name = 'Ravi A', updated_at = ? WHERE id = ?", {later + 10, party});
  w.b.exec("UPDATE parties SET name = 'Ravi B', updated_at = ? WHERE id = ?", {later + 20, party});
  w.a.sync();
  w.b.sync();
  w.a.sync();
  expectInStep(w);
  EXPECT_EQ(std::get<std::string>(w.a.value("SELECT name FROM parties WHERE id = ?", {party})), "Ravi B");
  EXPECT_EQ(w.a.count("PRAGMA foreign_keys"), 1);
}

TEST(SyncEngine, EveryVerdictActsOnTheBookAsItShould) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  w.a.sync();
  const std::string party = addParty(w.a, "Seed");
  const std::string known = addItem(w.a, "Known", std::string("KN"));
  w.a.sync();

  struct Case {
    const char* name;
    QJsonObject fault;  // table and id filled in below
    bool rowStays, entryStays;
    int refused;
  };
  const int64_t t = nowMs();
  QJsonObject serverRow{{"id", ""},
                        {"created_at", qint64(t)},
                        {"updated_at", qint64(t + 100)},
                        {"deleted_at", QJsonValue()},
                        {"name", "From server"},
                        {"phone", ""},
                        {"place", "Server"},
                        {"opening_balance", 7}};
  const Case cases[] = {
      {"applied", verdict("", "", "applied"), true, false, 0},
      {"stale with a row",
       [&] {
         auto f = verdict("", "", "stale");
         f.insert("row", serverRow);
         return f;
       }(),
       true, false, 0},
      {"stale without a row",
       [&] {
         auto f = verdict("", "", "stale");
         f.insert("row", QJsonValue());
         return f;
       }(),
       false, false, 0},
      {"rejected for another reason",
       [&] {
         auto f = verdict("", "", "rejected");
         f.insert("reason", "forbidden");
         return f;
       }(),
       true, false, 1},
      {"a verdict this program does not know", verdict("", "", "deferred"), true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = addParty(w.a, c.name);
    QJsonObject f = c.fault;
    f.insert("table", "parties");
    f.insert("id", QString::fromStdString(id));
    if (f.value("row").isObject()) {
      QJsonObject r = f.value("row").toObject();
      r.insert("id", QString::fromStdString(id));
      f.insert("row", r);
    }
    w.fault(f);
    const SyncReport report = w.a.sync();
    EXPECT_EQ(report.refused, c.refused);
    EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM parties WHERE id = ?", {id}), c.rowStays ? 1 : 0);
    EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM sync_outbox WHERE row_id = ?", {id}), c.entryStays ? 1 : 0);
    if (f.value("row").isObject()) {
      EXPECT_EQ(std::get<std::string>(w.a.value("SELECT place FROM parties WHERE id = ?", {id})), "Server");
      EXPECT_EQ(w.a.count("SELECT opening_balance FROM parties WHERE id = ?", {id}), 7);
    }
    if (c.refused) {
      ASSERT_EQ(report.refusedRows.size(), 1u);
      EXPECT_EQ(report.refusedRows[0], (SyncProblemRow{"parties", id, "forbidden"}));
      EXPECT_EQ(wait(refusedRowCount(*w.a.book)), 1);
    }
    w.service.clearFaults();
  }

  // The refused row is counted until it changes; the next push settles it.
  EXPECT_EQ(wait(refusedRowCount(*w.a.book)), 1);
  w.a.exec("UPDATE parties SET place = 'Again', updated_at = ? WHERE name = ?",
           {nowMs() + 50, std::string("rejected for another reason")});
  EXPECT_EQ(wait(refusedRowCount(*w.a.book)), 0);
  w.a.sync();
  EXPECT_EQ(wait(refusedRowCount(*w.a.book)), 0);

  // "duplicate" with the server's row under another id: the local row gives way to it, whatever
  // pointed at it points at the server's row, and the server learns the local row is gone.
  const std::string mine = addItem(w.a, "Mine", std::string("DUP"));
  const std::string bill = newRowId();
  const int64_t s = nowMs();
  w.a.exec(
      "INSERT INTO bills (id, created_at, updated_at, kind, date, party_id) VALUES (?, ?, ?, 'sale', 1760000000, ?)",
      {bill, s, s, party});
  const std::string line = newRowId();
  w.a.exec(
      "INSERT INTO trades (id, created_at, updated_at, bill_id, item_id, quantity, rate) VALUES (?, ?, ?, ?, ?, 1.0, "
      "10)",
      {line, s, s, bill, mine});
  auto dup = verdict("items", mine, "rejected");
  dup.insert("reason", "duplicate");
  QJsonObject theirs{{"id", QString::fromStdString(known)},
                     {"created_at", qint64(s)},
                     {"updated_at", qint64(s + 1000)},
                     {"deleted_at", QJsonValue()},
                     {"name_en", "Known"},
                     {"name_ml", "Known"},
                     {"code", "DUP"},
                     {"opening_stock", 0.0},
                     {"opening_rate", 0}};
  dup.insert("row", theirs);
  w.fault(dup);
  const SyncReport report = w.a.sync();
  EXPECT_EQ(report.refused, 0);
  EXPECT_EQ(std::get<std::string>(w.a.value("SELECT item_id FROM trades WHERE id = ?", {line})), known);
  EXPECT_EQ(std::get<std::string>(w.a.value("SELECT code FROM items WHERE id = ?", {known})), "DUP");
  EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM items WHERE id = ? AND deleted_at IS NOT NULL", {mine}), 1);
  // The changed rows went again in the same run: the server knows the local row is gone and
  // the line points at its row.
  EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM sync_outbox WHERE row_id IN (?, ?)", {mine, line}), 0);
  {
    BookRows server = w.serverRows();
    LocalRow& gone = server["items"][mine];
    ASSERT_FALSE(gone.empty());
    EXPECT_FALSE(std::holds_alternative<std::monostate>(gone[3].second));  // deleted_at
    LocalRow& moved = server["trades"][line];
    ASSERT_FALSE(moved.empty());
    for (const auto& [k, v] : moved) {
      if (k == "item_id") {
        EXPECT_EQ(v, SqlValue(known));
      }
    }
  }
  w.service.clearFaults();
  // The made-up server row above is not on the server; A's next edit of it puts it there.
  w.a.exec("UPDATE items SET updated_at = ? WHERE id = ?", {nowMs() + 2000, known});
  // Nor are the rows whose verdicts were made up; touched, they go for real.
  w.a.exec("UPDATE parties SET updated_at = updated_at + 5000");
  w.a.sync();
  EXPECT_EQ(outbox(w.a), 0);
  EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
  w.b.sync();
  expectInStep(w);
}

TEST(SyncEngine, ARunWhoseShopChangesWritesNothingMore) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  w.a.sync();
  addParty(w.a, "Late");
  addParty(w.b, "Pending");
  w.b.sync();
  const int64_t cursor = w.a.count("SELECT cursor FROM sync_state");
  // The check passes for the start and the push, then the link moves on.
  int asked = 0;
  try {
    wait(w.a.engine->sync(w.a.shopId, [&asked] { return ++asked < 2; }));
    ADD_FAILURE() << "did not fail";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.code(), "shop_changed");
  }
  EXPECT_EQ(w.a.count("SELECT cursor FROM sync_state"), cursor);
  EXPECT_EQ(outbox(w.a), 1);
  EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM parties WHERE name = 'Pending'"), 0);
  EXPECT_EQ(w.a.count("PRAGMA foreign_keys"), 1);
  // A book given to another shop refuses the old shop's run before anything is sent.
  wait(w.a.book->emptyBookFor("another-shop"));
  w.service.clearRequestLog();
  const auto e = syncFailure(w.a);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code(), "shop_changed");
  EXPECT_EQ(w.service.requestLog().size(), 0);
}

TEST(SyncEngine, PagesThatCannotBeWrittenLeaveTheBookAsItWas) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  w.a.sync();
  w.b.sync();
  const int64_t cursor = w.b.count("SELECT cursor FROM sync_state");
  const int64_t items = w.b.count("SELECT COUNT(*) FROM items");
  auto page = [&](QJsonObject rows, qint64 next, bool more) {
    return QJsonObject{{"kind", "wrong_shape"},
                       {"method", "GET"},
                       {"path", "/v1/sync/pull"},
                       {"body", QJsonObject{{"rows", rows}, {"next_cursor", next}, {"has_more", more}}}};
  };
  QJsonObject good{{"id", "p-good"}, {"created_at", 1}, {"updated_at", 1}, {"name", "Good"}};
  QJsonObject badItem{{"id", "i-bad"}, {"created_at", 1}, {"updated_at", 1}, {"name_en", 5}, {"name_ml", "x"}};
  struct Case {
    const char* name;
    QJsonObject fault;
    const char* code;  // empty: a database error
  };
  const Case cases[] = {
      {"a value of the wrong type",
       page({{"parties", QJsonArray{good}}, {"items", QJsonArray{badItem}}}, qint64(cursor + 5), false), ""},
      {"a missing required value",
       page({{"parties", QJsonArray{QJsonObject{{"id", "p-x"}, {"created_at", 1}, {"updated_at", 1}}}}},
            qint64(cursor + 5), false),
       ""},
      {"a page that does not move the cursor", page({{"parties", QJsonArray{good}}}, qint64(cursor), true),
       "bad_response"},
      {"a cursor that goes back", page({}, qint64(cursor - 1), false), "bad_response"},
      {"a page of the wrong shape", QJsonObject{{"kind", "malformed_json"}, {"path", "/v1/sync/pull"}}, "bad_response"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.fault(c.fault);
    bool failed = false;
    try {
      w.b.sync();
    } catch (const ApiException& e) {
      failed = true;
      EXPECT_EQ(e.code(), c.code);
    } catch (const std::exception&) {
      failed = true;
      EXPECT_STREQ(c.code, "");
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(w.b.count("SELECT cursor FROM sync_state"), cursor);
    EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM items"), items);
    EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM parties WHERE id LIKE 'p-%'"), 0);
    EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM sync_applying"), 0);
    EXPECT_EQ(w.b.count("PRAGMA foreign_keys"), 1);
    w.service.clearFaults();
  }

  // A server that keeps saying "more" is followed only so far.
  for (int i = 0; i < 6; ++i) addParty(w.a, "P" + std::to_string(i));
  w.a.sync();
  SyncEngine::Options capped;
  capped.pageSize = 2;
  capped.maxPages = 2;
  SyncEngine engine(*w.b.book, *w.b.server->syncApi, capped);
  const auto e = apiFailureOf(engine.sync(w.b.shopId));
  EXPECT_EQ(e, "bad_response");
  // The pages before the cap stay applied.
  EXPECT_EQ(w.b.count("SELECT cursor FROM sync_state"), cursor + 4);
  w.b.sync();
  expectInStep(w);
}

TEST(SyncEngine, PagesAreWrittenInTheirOrderWhileTheNextIsOnItsWay) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  w.a.sync();
  w.b.sync();
  const qint64 cursor = w.b.count("SELECT cursor FROM sync_state");
  // Three pages one after the other; each is asked for while the one before is written. The same
  // party comes on the first two, the third cannot be written, and the page asked for after it
  // would be refused ("cursor_ahead": the cursors here run past the server's).
  auto page = [&](int after, QJsonObject rows, qint64 next) {
    return QJsonObject{{"kind", "wrong_shape"},
                       {"method", "GET"},
                       {"path", "/v1/sync/pull"},
                       {"after", after},
                       {"body", QJsonObject{{"rows", rows}, {"next_cursor", next}, {"has_more", true}}}};
  };
  auto party = [](const char* name, int stamp) {
    return QJsonObject{{"id", "p-paged"}, {"created_at", 1}, {"updated_at", stamp}, {"name", name},
                       {"phone", ""},     {"place", ""},     {"opening_balance", 0}};
  };
  const QJsonObject item{{"id", "i-paged"}, {"created_at", 1},      {"updated_at", 1},  {"name_en", "Paged"},
                         {"name_ml", "x"},  {"opening_stock", 0.0}, {"opening_rate", 0}};
  const QJsonObject broken{{"id", "p-broken"}, {"created_at", 1}, {"updated_at", 1}};
  w.fault(page(0, {{"parties", QJsonArray{party("First", 1)}}}, cursor + 1));
  w.fault(page(1, {{"items", QJsonArray{item}}, {"parties", QJsonArray{party("Second", 2)}}}, cursor + 2));
  w.fault(page(2, {{"parties", QJsonArray{party("Third", 3), broken}}}, cursor + 3));
  w.service.clearRequestLog();
  EXPECT_THROW(w.b.sync(), std::exception);
  // The first two pages stay written, in their order; the third is rolled back whole.
  EXPECT_EQ(w.b.count("SELECT cursor FROM sync_state"), cursor + 2);
  EXPECT_EQ(w.b.value("SELECT name FROM parties WHERE id = 'p-paged'"), SqlValue(std::string("Second")));
  EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM items WHERE id = 'i-paged'"), 1);
  EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM parties WHERE id = 'p-broken'"), 0);
  EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM sync_applying"), 0);
  EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM sync_outbox"), 0);
  EXPECT_EQ(w.b.count("PRAGMA foreign_keys"), 1);
  // The answer to the page asked for meanwhile is never acted on: no full resync is asked for.
  EXPECT_EQ(w.b.count("SELECT needs_full_resync FROM sync_state"), 0);
  int pulls = 0;
  for (const auto& entry : w.service.requestLog())
    if (entry.toObject().value("target").toString().startsWith("/v1/sync/pull")) ++pulls;
  EXPECT_EQ(pulls, 4);
}

TEST(SyncEngine, RowsThatGiveWayToAPulledRowAreQueuedForTheServer) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  w.a.sync();
  w.b.sync();
  // A's item and cash day reach the server first; B has its own under the same code and day.
  const std::string theirs = addItem(w.a, "Theirs", std::string("ZZ"));
  const int64_t t = nowMs();
  const std::string dayA = newRowId(), dayB = newRowId();
  w.a.exec("INSERT INTO cash_days (id, created_at, updated_at, date, opening) VALUES (?, ?, ?, 1760000000, 100)",
           {dayA, t, t});
  w.a.sync();
  const std::string ours = addItem(w.b, "Ours", std::string("ZZ"));
  w.b.exec("INSERT INTO cash_days (id, created_at, updated_at, date, opening) VALUES (?, ?, ?, 1760000000, 200)",
           {dayB, t, t});
  // The pulled rows are skipped while B's own wait; B's push is refused as a duplicate and gives way.
  w.b.sync();
  w.b.sync();
  w.a.sync();
  expectInStep(w);
  EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM items WHERE code = 'ZZ' AND deleted_at IS NULL"), 1);
  EXPECT_EQ(std::get<std::string>(w.b.value("SELECT id FROM items WHERE code = 'ZZ' AND deleted_at IS NULL")), theirs);
  EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM cash_days WHERE date = 1760000000 AND deleted_at IS NULL"), 1);
  (void)ours;

  // A pulled row that takes a code from a row already on the server: the local row loses it and
  // the server learns that too.
  const std::string old = addItem(w.b, "Old", std::string("QQ"));
  w.b.sync();
  w.a.sync();
  w.b.exec("UPDATE items SET code = NULL, updated_at = ? WHERE id = ?", {nowMs(), old});
  w.b.sync();
  const std::string fresh = addItem(w.b, "Fresh", std::string("QQ"));
  w.b.sync();
  // A had not pulled B's change yet and edits its copy of "Old" with the code again... gone:
  w.a.sync();
  expectInStep(w);
  EXPECT_EQ(std::get<std::string>(w.a.value("SELECT id FROM items WHERE code = 'QQ' AND deleted_at IS NULL")), fresh);
}

TEST(SyncEngine, FullResyncsAreAskedForAsTheyShouldAndDoNotRepeatWithoutEnd) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  w.a.sync();
  w.b.sync();
  auto flag = [](SyncDevice& d) { return d.count("SELECT needs_full_resync FROM sync_state"); };

  // "cursor_ahead" on a pull and "missing_reference" on a push ask for a full run.
  w.fault({{"kind", "cursor_ahead"}, {"path", "/v1/sync/pull"}});
  EXPECT_EQ(syncFailure(w.b)->code(), "cursor_ahead");
  EXPECT_EQ(flag(w.b), 1);
  w.b.sync();
  EXPECT_EQ(flag(w.b), 0);
  addParty(w.b, "X");
  w.fault({{"kind", "error"}, {"path", "/v1/sync/push"}, {"status", 409}, {"code", "missing_reference"}});
  EXPECT_EQ(syncFailure(w.b)->code(), "missing_reference");
  EXPECT_EQ(flag(w.b), 1);
  w.b.sync();
  EXPECT_EQ(flag(w.b), 0);
  w.a.sync();
  expectInStep(w);

  // The server hands over a line whose item exists nowhere: the first run fails "broken_links"
  // and asks for a full run; the full run finds the same, notes the row and asks for no more.
  const int64_t cursor = w.b.count("SELECT cursor FROM sync_state");
  // (The made-up pages below step over this row; a full run at the end brings it.)
  addParty(w.a, "Stepped over");
  w.a.sync();
  const QJsonObject line{{"id", "t-broken"},    {"created_at", 1},      {"updated_at", 1},
                         {"bill_id", "b-none"}, {"item_id", "i-none"},  {"quantity", 1.5},
                         {"rate", 10},          {"deduction_pct", 0.0}, {"bag_kg", 0.0}};
  w.fault({{"kind", "wrong_shape"},
           {"path", "/v1/sync/pull"},
           {"times", 2},
           {"body", QJsonObject{{"rows", QJsonObject{{"trades", QJsonArray{line}}}},
                                {"next_cursor", qint64(cursor + 1)},
                                {"has_more", false}}}});
  EXPECT_EQ(syncFailure(w.b)->code(), "broken_links");
  EXPECT_EQ(flag(w.b), 1);
  const SyncReport full = w.b.sync();
  EXPECT_EQ(flag(w.b), 0);
  ASSERT_EQ(full.brokenRows.size(), 1u);
  EXPECT_EQ(full.brokenRows[0].table, "trades");
  EXPECT_EQ(full.brokenRows[0].id, "t-broken");
  // Later runs are ordinary again, report the row and keep it off the server.
  const SyncReport next = w.b.sync();
  EXPECT_EQ(flag(w.b), 0);
  EXPECT_EQ(next.brokenRows.size(), 1u);
  w.b.exec("UPDATE trades SET quantity = 2.0, updated_at = ? WHERE id = 't-broken'", {nowMs()});
  w.service.clearRequestLog();
  w.b.sync();
  EXPECT_EQ(flag(w.b), 0);
  for (const auto& r : w.service.requestLog()) EXPECT_FALSE(r.toObject().value("body").toString().contains("t-broken"));
  // Once its references are whole the row goes to the server after all.
  const int64_t s = nowMs();
  w.b.exec("INSERT INTO items (id, created_at, updated_at, name_en, name_ml) VALUES ('i-none', ?, ?, 'I', 'I')",
           {s, s});
  w.b.exec("INSERT INTO bills (id, created_at, updated_at, kind, date) VALUES ('b-none', ?, ?, 'sale', 1760000000)",
           {s, s});
  EXPECT_TRUE(w.b.sync().brokenRows.empty());
  w.b.sync();
  w.b.exec("UPDATE sync_state SET needs_full_resync = 1");
  w.b.sync();
  w.a.sync();
  expectInStep(w);
}

// A row held back for a missing reference keeps a local change: a pulled copy of it does not
// overwrite the change, which goes to the server once the reference is whole.
TEST(SyncEngine, AHeldRowKeepsItsLocalChangeUntilItCanGo) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  w.a.sync();
  w.b.sync();
  auto line = [](double kg, int64_t stamp) {
    return QJsonObject{{"id", "t-held"},      {"created_at", 1},      {"updated_at", qint64(stamp)},
                       {"bill_id", "b-none"}, {"item_id", "i-none"},  {"quantity", kg},
                       {"rate", 10},          {"deduction_pct", 0.0}, {"bag_kg", 0.0}};
  };
  // The next pull of B answers a made-up page holding `row`. The server's book moves on by one
  // row first (which the page steps over; a full run at the end brings it).
  int64_t next = 0;
  auto serverHands = [&](const QJsonObject& row, bool again = false) {
    if (!again) {
      addParty(w.a, "Stepped over");
      w.a.sync();
      next = w.b.count("SELECT cursor FROM sync_state") + 1;
    }
    w.fault({{"kind", "wrong_shape"},
             {"path", "/v1/sync/pull"},
             {"times", 1},
             {"body", QJsonObject{{"rows", QJsonObject{{"trades", QJsonArray{row}}}},
                                  {"next_cursor", qint64(next)},
                                  {"has_more", false}}}});
  };
  // The line arrives without its bill and item; the full run that follows notes it.
  serverHands(line(1.5, 1));
  EXPECT_EQ(syncFailure(w.b)->code(), "broken_links");
  serverHands(line(1.5, 1), true);
  ASSERT_EQ(w.b.sync().brokenRows.size(), 1u);

  // Changed here, then the server hands over its copy again.
  const int64_t edited = nowMs();
  w.b.exec("UPDATE trades SET quantity = 2.0, updated_at = ? WHERE id = 't-held'", {edited});
  EXPECT_EQ(w.b.sync().brokenRows.size(), 1u);
  serverHands(line(1.75, 2));
  EXPECT_EQ(w.b.sync().brokenRows.size(), 1u);
  EXPECT_EQ(w.b.count("SELECT updated_at FROM trades WHERE id = 't-held'"), edited);
  EXPECT_EQ(std::get<double>(w.b.value("SELECT quantity FROM trades WHERE id = 't-held'")), 2.0);
  EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM sync_outbox WHERE row_id = 't-held'"), 1);

  // Once the bill and item are there, the change reaches the server and the other device.
  const int64_t s = nowMs();
  w.b.exec("INSERT INTO items (id, created_at, updated_at, name_en, name_ml) VALUES ('i-none', ?, ?, 'I', 'I')",
           {s, s});
  w.b.exec("INSERT INTO bills (id, created_at, updated_at, kind, date) VALUES ('b-none', ?, ?, 'sale', 1760000000)",
           {s, s});
  EXPECT_TRUE(w.b.sync().brokenRows.empty());
  w.b.sync();
  w.a.sync();
  EXPECT_EQ(std::get<double>(w.a.value("SELECT quantity FROM trades WHERE id = 't-held'")), 2.0);
  w.b.exec("UPDATE sync_state SET needs_full_resync = 1");
  w.b.sync();
  w.a.sync();
  expectInStep(w);
}

TEST(SyncEngine, AQuietRunAsksOnceAndARowEditedInFlightGoesAgain) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  w.a.sync();
  w.b.sync();
  // Nothing waiting: no push, one pull from the stored cursor, both times set.
  const int64_t cursor = w.b.count("SELECT cursor FROM sync_state");
  w.b.exec("UPDATE sync_state SET last_push_at = NULL, last_pull_at = NULL");
  w.service.clearRequestLog();
  w.b.sync();
  const QJsonArray log = w.service.requestLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].toObject().value("target").toString(),
            QStringLiteral("/v1/sync/pull?cursor=%1&limit=500").arg(cursor));
  EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM sync_state WHERE last_push_at IS NOT NULL AND last_pull_at IS NOT NULL"),
            1);

  // A row edited while its push is on the way: the answer does not settle the newer version.
  const std::string party = addParty(w.a, "In flight");
  // The edit is made once the server has taken the push and holds its answer back.
  w.fault({{"kind", "slow_head"}, {"path", "/v1/sync/push"}, {"held", true}});
  QTimer held;
  QObject::connect(&held, &QTimer::timeout, w.a.book.get(), [&] {
    for (const auto& e : w.service.requestLog()) {
      const QJsonObject o = e.toObject();
      if (o.value("target").toString().startsWith(QLatin1String("/v1/sync/push")) &&
          o.value("fault").toString() == QLatin1String("slow_head")) {
        held.stop();
        w.a.book->customStatement("UPDATE parties SET place = 'Later', updated_at = updated_at + 10 WHERE id = ?",
                                  {party});
        // The edit is queued on the book's worker before the answer can be taken in.
        w.service.release();
        return;
      }
    }
  });
  held.start(20);
  w.a.sync();
  EXPECT_FALSE(held.isActive()) << "the push was never held";
  EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM sync_outbox WHERE row_id = ?", {party}), 1);
  w.service.clearFaults();
  w.a.sync();
  EXPECT_EQ(outbox(w.a), 0);
  w.b.sync();
  expectInStep(w);
  EXPECT_EQ(std::get<std::string>(w.b.value("SELECT place FROM parties WHERE id = ?", {party})), "Later");
}

// A verdict that brings a row under another id than the one it answers: writing it would replace
// some other row, and the pending edit would then go back to the server as the server's row.
TEST(SyncEngine, AVerdictWithAnotherRowWritesNothingAndKeepsTheEditQueued) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  w.a.sync();
  const std::string victim = addParty(w.a, "Victim");
  w.a.sync();
  const int64_t t = nowMs();
  auto row = [t](const QJsonValue& id) {
    QJsonObject r{{"created_at", qint64(t)},
                  {"updated_at", qint64(t + 100000)},
                  {"deleted_at", QJsonValue()},
                  {"name", "From server"},
                  {"phone", ""},
                  {"place", "Server"},
                  {"opening_balance", 7}};
    if (!id.isUndefined()) r.insert("id", id);
    return r;
  };
  struct Case {
    const char* name;
    const char* status;
    const char* reason;
    QJsonObject row;
  };
  const Case cases[] = {
      {"stale with another row's id", "stale", "", row(QString::fromStdString(victim))},
      {"stale with a row of no id", "stale", "", row(QJsonValue::Undefined)},
      {"stale with an id that is no text", "stale", "", row(5)},
      {"a duplicate whose row has no id", "rejected", "duplicate", row(QJsonValue::Undefined)},
      // Parties have no unique key, so no other party can be a duplicate of this one.
      {"a duplicate naming another party", "rejected", "duplicate", row(QString::fromStdString(victim))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mine = addParty(w.a, c.name);
    // A bill of its own, which a merge would move to the other party.
    addBill(w.a, mine, 1);
    const int64_t changedAt = w.a.count("SELECT changed_at FROM sync_outbox WHERE row_id = ?", {mine});
    const int64_t queued = outbox(w.a);
    QJsonObject f{{"kind", "verdict"},  {"table", "parties"}, {"id", QString::fromStdString(mine)},
                  {"status", c.status}, {"row", c.row},       {"times", 0}};
    if (*c.reason) f.insert("reason", c.reason);
    w.fault(f);
    const BookRows before = w.a.rows();

    const SyncReport report = w.a.sync();
    EXPECT_EQ(firstDifference(before, w.a.rows(), "the book before", "after"), "");
    EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM sync_outbox WHERE row_id = ? AND changed_at = ?", {mine, changedAt}), 1);
    // The bill and its rows were applied; the party's entry alone stays, and nothing was queued anew.
    EXPECT_EQ(outbox(w.a), 1) << "queued before the run: " << queued;
    EXPECT_EQ(report.refused, 1);
    EXPECT_EQ(report.refusedRows, (std::vector<SyncProblemRow>{{"parties", mine, "bad_response"}}));
    EXPECT_EQ(wait(refusedRowCount(*w.a.book)), 1);
    EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM sync_applying"), 0);
    // The same answer again: the row stays queued, counted once.
    EXPECT_EQ(w.a.sync().refused, 0);
    EXPECT_EQ(firstDifference(before, w.a.rows(), "the book before", "after"), "");
    EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM sync_outbox WHERE row_id = ?", {mine}), 1);

    // A sound answer settles it: the edit reaches the server, nothing else changed there.
    w.service.clearFaults();
    EXPECT_EQ(w.a.sync().refused, 0);
    EXPECT_EQ(outbox(w.a), 0);
    EXPECT_EQ(wait(refusedRowCount(*w.a.book)), 0);
  }
  w.b.sync();
  expectInStep(w);
  EXPECT_EQ(std::get<std::string>(w.b.value("SELECT name FROM parties WHERE id = ?", {victim})), "Victim");
}

// On a table with a unique key a duplicate under another id is the server's row of the same key
// (RowsThatGiveWayToAPulledRowAreQueuedForTheServer has the real ones); a row of another key, of
// no key or deleted is as bad an answer as any verdict naming another row.
TEST(SyncEngine, ADuplicateUnderAnotherIdMustHoldThePushedRowsKey) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  w.a.sync();
  const std::string other = addItem(w.a, "Other", std::string("K2"));
  w.a.sync();
  const int64_t t = nowMs();
  auto item = [&](const QJsonValue& code, const QJsonValue& deletedAt) {
    return QJsonObject{{"id", QString::fromStdString(other)},
                       {"created_at", qint64(t)},
                       {"updated_at", qint64(t + 100000)},
                       {"deleted_at", deletedAt},
                       {"name_en", "From server"},
                       {"name_ml", "From server"},
                       {"code", code},
                       {"opening_stock", 0.0},
                       {"opening_rate", 0}};
  };
  struct Case {
    const char* name;
    SqlValue code;  // of the pushed item
    QJsonObject row;
  };
  const Case cases[] = {
      {"another code", std::string("K1"), item("K2", QJsonValue())},
      {"the same code on a deleted row", std::string("K3"), item("K3", qint64(t))},
      {"no code on either", SqlValue(), item(QJsonValue(), QJsonValue())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mine = addItem(w.a, c.name, c.code);
    w.fault({{"kind", "verdict"},
             {"table", "items"},
             {"id", QString::fromStdString(mine)},
             {"status", "rejected"},
             {"reason", "duplicate"},
             {"row", c.row},
             {"times", 0}});
    const BookRows before = w.a.rows();
    const SyncReport report = w.a.sync();
    EXPECT_EQ(firstDifference(before, w.a.rows(), "the book before", "after"), "");
    EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM sync_outbox WHERE row_id = ?", {mine}), 1);
    EXPECT_EQ(report.refusedRows, (std::vector<SyncProblemRow>{{"items", mine, "bad_response"}}));
    w.service.clearFaults();
    EXPECT_EQ(w.a.sync().refused, 0);
    EXPECT_EQ(outbox(w.a), 0);
  }
  w.b.sync();
  expectInStep(w);
  EXPECT_EQ(std::get<std::string>(w.b.value("SELECT name_en FROM items WHERE id = ?", {other})), "Other");
}

// An answer larger than the client reads, or a page with more rows than asked for: the run fails
// "bad_response" with nothing of it written, and a push answered so keeps its rows queued.
TEST(SyncEngine, AnAnswerTooLargeOrAPageOverItsLimitWritesNothing) {
  SyncWorld w;
  ASSERT_TRUE(w.started);
  w.newShop();
  w.a.sync();
  w.b.sync();
  const int64_t cursor = w.b.count("SELECT cursor FROM sync_state");
  const std::string waiting = addParty(w.b, "Waiting");
  auto party = [](const QString& id) {
    return QJsonObject{{"id", id},    {"created_at", 1}, {"updated_at", 1},     {"name", "Pulled"},
                       {"phone", ""}, {"place", ""},     {"opening_balance", 0}};
  };
  // Each body would be taken as it stands if it were read.
  const QJsonObject applied{
      {"results",
       QJsonArray{QJsonObject{{"table", "parties"}, {"id", QString::fromStdString(waiting)}, {"status", "applied"}}}}};
  const QJsonObject onePage{{"rows", QJsonObject{{"parties", QJsonArray{party("p-big")}}}},
                            {"next_cursor", qint64(cursor + 5)},
                            {"has_more", false}};
  QJsonArray over;
  for (int i = 0; i <= kPullPageLimit; ++i) over.append(party(QStringLiteral("p-%1").arg(i)));
  const QJsonObject overPage{
      {"rows", QJsonObject{{"parties", over}}}, {"next_cursor", qint64(cursor + 600)}, {"has_more", false}};
  auto big = [](const char* method, const char* path, const QJsonObject& body, bool declared) {
    return QJsonObject{{"kind", "big_body"},          {"method", method},    {"path", path}, {"body", body},
                       {"size", kMaxAnswerBytes + 1}, {"declared", declared}};
  };
  struct Case {
    const char* name;
    QJsonObject fault;
    bool onPush;
  };
  const Case cases[] = {
      {"a push answer said to be too large", big("POST", "/v1/sync/push", applied, true), true},
      {"a push answer that grows too large", big("POST", "/v1/sync/push", applied, false), true},
      {"a page that grows too large", big("GET", "/v1/sync/pull", onePage, false), false},
      {"a page with more rows than asked for",
       {{"kind", "wrong_shape"}, {"method", "GET"}, {"path", "/v1/sync/pull"}, {"body", overPage}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t queued = outbox(w.b);
    w.fault(c.fault);
    const auto e = syncFailure(w.b);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->toString().toStdString(), "ApiException(bad_response, 200)");
    EXPECT_EQ(w.b.count("SELECT cursor FROM sync_state"), cursor);
    EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM parties WHERE id LIKE 'p-%'"), 0);
    EXPECT_EQ(w.b.count("SELECT COUNT(*) FROM sync_applying"), 0);
    EXPECT_EQ(w.b.count("PRAGMA foreign_keys"), 1);
    // A push answered so is not taken as applied; the rows went out before a page was asked for.
    EXPECT_EQ(outbox(w.b), c.onPush ? queued : 0);
    w.service.clearFaults();
  }
  w.b.sync();
  w.a.sync();
  expectInStep(w);
  EXPECT_EQ(w.a.count("SELECT COUNT(*) FROM parties WHERE id = ?", {waiting}), 1);
}
