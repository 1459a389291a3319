// The shop-book link against the real stand-in with real books: every row of the decision table,
// what each decision records, the holder's states through session changes, and the replacement
// after a backup copy.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qcoro/qcorotimer.h>

#include "data/backup_files.h"
#include "logic/sync/sync_fixture.h"
#include "support/wait_for.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

TEST(DecideLink, EveryRowOfTheTable) {
  const QString a = QStringLiteral("A"), b = QStringLiteral("B");
  struct Case {
    bool data;
    std::optional<QString> linked;
    std::optional<bool> serverEmpty;
    LinkAction want;
  } cases[] = {
      {false, a, std::nullopt, LinkAction::none},       {true, a, std::nullopt, LinkAction::none},
      {false, b, std::nullopt, LinkAction::replace},    {true, b, std::nullopt, LinkAction::replace},
      {true, std::nullopt, true, LinkAction::pushAll},  {false, std::nullopt, true, LinkAction::pushAll},
      {true, std::nullopt, false, LinkAction::replace}, {false, std::nullopt, false, LinkAction::pullAll},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decideLink(c.data, c.linked, a, c.serverEmpty), c.want)
        << c.data << " " << c.linked.value_or("-").toStdString() << " " << c.serverEmpty.value_or(false);
  }
}

class BookLink : public SyncFixture {
 protected:
  // The shop question is at the stand-in, held there by its fault.
  bool questionHeld() {
    return waitFor([&] { return stand.holds(QStringLiteral("/v1/sync/pull")); });
  }
  // The held question is answered and taken in: its call has ended, and the worker has run
  // whatever the answer queued (a read, then a write at most, each posted after the one before).
  void lateAnswerTakenIn() {
    stand.release();
    wait(server->client->shopCallsEnded());
    for (int i = 0; i < 3; ++i) wait(db->bookHasData());
  }
};

// Each row against the stand-in: what it answers, whether it asked the server, what it wrote.
TEST_F(BookLink, RepositoryDecidesAndRecordsEachRow) {
  const QString shopA = createShop(QStringLiteral("Shop A"));
  auto repo = repository();
  // None linked, server book empty, book unused (seed rows only): push whole.
  EXPECT_FALSE(wait(db->bookHasData()));
  EXPECT_EQ(wait(repo->link(shopA)), LinkAction::pushAll);
  SyncRow row = syncRow(*db);
  EXPECT_EQ(row.shopId, shopA.toStdString());
  EXPECT_EQ(row.cursor, 0);
  EXPECT_EQ(row.full, 1);
  EXPECT_EQ(wait(repo->linkedShop()), shopA);

  // Linked to the selected shop: nothing asked, nothing written.
  stand.service.clearRequestLog();
  EXPECT_EQ(wait(repo->link(shopA)), LinkAction::none);
  EXPECT_EQ(syncRequests(), 0);
  // Linked to another shop: replace, without a server call, and nothing written.
  EXPECT_EQ(wait(repo->link(QStringLiteral("another-shop"))), LinkAction::replace);
  EXPECT_EQ(syncRequests(), 0);
  EXPECT_EQ(syncRow(*db).shopId, shopA.toStdString());
}

TEST_F(BookLink, UnlinkedBookAgainstEmptyAndFilledServerBooks) {
  const QString shopA = createShop(QStringLiteral("Shop A"));
  addParty(*db, "Ravi");
  ASSERT_TRUE(wait(db->bookHasData()));
  // Server book empty, book with entries: push whole.
  EXPECT_EQ(wait(repository()->link(shopA)), LinkAction::pushAll);
  EXPECT_EQ(syncRow(*db).full, 1);

  // A second shop whose server book has rows.
  const QString shopB = createShop(QStringLiteral("Shop B"));
  fillServerBook(shopB);
  // A book with entries and no link: replace, nothing written.
  wait(db->customStatement("UPDATE sync_state SET shop_id = NULL, cursor = 7, needs_full_resync = 0"));
  EXPECT_EQ(wait(repository()->link(shopB)), LinkAction::replace);
  SyncRow row = syncRow(*db);
  EXPECT_FALSE(row.shopId);
  EXPECT_EQ(row.cursor, 7);

  // An unused book and no link: pull whole, from the start, without a full push.
  auto fresh = openBook("fresh.sqlite");
  wait(fresh->customStatement("UPDATE sync_state SET cursor = 9, needs_full_resync = 1"));
  BookLinkRepository repo(*fresh, *server->syncApi, [this] { return dir.path(); });
  EXPECT_EQ(wait(repo.link(shopB)), LinkAction::pullAll);
  row = syncRow(*fresh);
  EXPECT_EQ(row.shopId, shopB.toStdString());
  EXPECT_EQ(row.cursor, 0);
  EXPECT_EQ(row.full, 0);
  wait(fresh->close());
}

TEST_F(BookLink, AFailedServerQuestionWritesNothing) {
  const QString shopA = createShop(QStringLiteral("Shop A"));
  stand.addFault({{"kind", "drop_before"}, {"path", "/v1/sync/pull"}, {"times", 0}});
  const auto e = apiFailure(repository()->link(shopA));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code(), "offline");
  EXPECT_FALSE(syncRow(*db).shopId);
}

TEST_F(BookLink, HolderLinksTheSessionsShopAndLeavesItAloneOnARefresh) {
  makeLink();
  QTest::qWait(100);
  EXPECT_EQ(link->state().status, LinkStatus::off);
  std::vector<LinkStatus> seen;
  QObject::connect(link.get(), &StateHolderBase::changed, [&] { seen.push_back(link->state().status); });
  addParty(*db, "Ravi");
  const QString shopA = createShop(QStringLiteral("Shop A"));
  ASSERT_TRUE(linkIs(LinkStatus::linked));
  EXPECT_EQ(link->state(), (linkAt(LinkStatus::linked, shopA)));
  EXPECT_EQ(seen, (std::vector<LinkStatus>{LinkStatus::checking, LinkStatus::linked}));
  EXPECT_EQ(syncRow(*db).full, 1);

  // A token refresh keeps the shop: no new check.
  stand.service.clearRequestLog();
  wait(server->auth->refreshNow());
  QTest::qWait(100);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(syncRequests(), 0);

  // Signing out: off.
  wait(server->auth->signOut());
  ASSERT_TRUE(linkIs(LinkStatus::off));
  EXPECT_EQ(link->state(), BookLinkState{});
}

TEST_F(BookLink, TheSavedSessionIsLinkedAtStart) {
  const QString shopA = createShop(QStringLiteral("Shop A"));
  // A new run: the session comes from the store, read by the holder's restore.
  auto again = stand.build(patientTimeouts());
  link = std::make_unique<BookLinkCubit>(
      std::make_shared<BookLinkRepository>(*db, *again->syncApi, [this] { return dir.path(); }), again->auth.get());
  ASSERT_TRUE(linkIs(LinkStatus::linked));
  EXPECT_EQ(link->state().shopId, shopA);
  link->close();
  link.reset();
}

TEST_F(BookLink, OfflineWaitsAndTheNextAnnouncementOrTryAgainChecksAgain) {
  makeLink();
  stand.addFault({{"kind", "drop_before"}, {"path", "/v1/sync/pull"}, {"times", 0}});
  const QString shopA = createShop(QStringLiteral("Shop A"));
  ASSERT_TRUE(linkIs(LinkStatus::waiting));
  EXPECT_EQ(link->state(), (linkAt(LinkStatus::waiting, shopA, QStringLiteral("offline"))));
  EXPECT_FALSE(syncRow(*db).shopId);

  // "Try again" while still offline: waiting again.
  wait(link->check());
  EXPECT_EQ(link->state().status, LinkStatus::waiting);

  // A session announcement with the same shop checks again.
  stand.service.clearFaults();
  wait(server->auth->refreshNow());
  ASSERT_TRUE(linkIs(LinkStatus::linked));
  EXPECT_EQ(syncRow(*db).shopId, shopA.toStdString());
}

// The question is held until the sign-out's own call to the server has ended.
TEST_F(BookLink, SigningOutDuringACheckDropsItsResult) {
  makeLink();
  stand.hold(QStringLiteral("/v1/sync/pull"), 0);
  createShop(QStringLiteral("Shop A"));
  ASSERT_TRUE(linkIs(LinkStatus::checking));
  ASSERT_TRUE(questionHeld());
  wait(server->auth->signOut());
  EXPECT_EQ(link->state().status, LinkStatus::off);
  lateAnswerTakenIn();
  EXPECT_EQ(link->state(), BookLinkState{});
  // Nor does its late answer link the book.
  EXPECT_FALSE(syncRow(*db).shopId);
}

// Shop A's question is answered only after shop B was chosen and linked: the book stays B's.
TEST_F(BookLink, ACheckOvertakenByAnotherShopWritesNothing) {
  makeLink();
  stand.hold(QStringLiteral("/v1/sync/pull"));
  createShop(QStringLiteral("Shop A"));
  ASSERT_TRUE(linkIs(LinkStatus::checking));
  ASSERT_TRUE(questionHeld());
  const QString shopB = createShop(QStringLiteral("Shop B"));
  ASSERT_TRUE(linkIs(LinkStatus::linked));
  EXPECT_EQ(link->state(), (linkAt(LinkStatus::linked, shopB)));
  EXPECT_EQ(syncRow(*db).shopId, shopB.toStdString());
  // Only now is A's question answered.
  lateAnswerTakenIn();
  EXPECT_EQ(link->state(), (linkAt(LinkStatus::linked, shopB)));
  EXPECT_EQ(syncRow(*db).shopId, shopB.toStdString());
}

TEST_F(BookLink, AnotherShopAfterLinkingNeedsReplaceWithoutAServerCall) {
  makeLink();
  const QString shopA = createShop(QStringLiteral("Shop A"));
  ASSERT_TRUE(linkIs(LinkStatus::linked));
  const QString shopB = createShop(QStringLiteral("Shop B"), false);
  stand.service.clearRequestLog();
  wait(server->auth->refreshNow());
  ASSERT_TRUE(linkIs(LinkStatus::needsReplace));
  EXPECT_EQ(link->state(), (linkAt(LinkStatus::needsReplace, shopB)));
  EXPECT_EQ(syncRequests(), 0);
  EXPECT_EQ(syncRow(*db).shopId, shopA.toStdString());
}

// A book with entries, and a shop whose book on the server has rows.
class Replace : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    addParty(*db, "Local party");
    shop = createShop(QStringLiteral("Shop A"), false);
    fillServerBook(shop);
    makeLink();
    wait(server->auth->refreshNow());
    ASSERT_TRUE(linkIs(LinkStatus::needsReplace));
  }
  int64_t localParties() { return countOf(*db, "SELECT COUNT(*) FROM parties"); }
  static std::function<QCoro::Task<bool>(QString)> answer(bool kept, QString* file = nullptr) {
    return [kept, file](QString f) -> QCoro::Task<bool> {
      if (file) *file = f;
      co_return kept;
    };
  }
  QString shop;
};

TEST_F(Replace, KeptBackupEmptiesTheBookForTheShop) {
  QString file;
  EXPECT_TRUE(wait(link->replace(answer(true, &file))));
  EXPECT_EQ(link->state(), (linkAt(LinkStatus::linked, shop)));
  // The copy is a whole book in the documents folder, under the before-replace name.
  EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
  EXPECT_EQ(QFileInfo(file).fileName(), beforeReplaceName(DateTime::now()));
  EXPECT_EQ(checkBackup(file), BackupCheck::ok);
  {
    AppDatabase copy(file);
    EXPECT_EQ(countOf(copy, "SELECT COUNT(*) FROM parties"), 1);
    wait(copy.close());
  }
  // The book is empty (seed rows only), points at the shop and has nothing queued.
  EXPECT_EQ(localParties(), 0);
  EXPECT_FALSE(wait(db->bookHasData(/*settings=*/false)));
  EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM sync_outbox"), 0);
  const SyncRow row = syncRow(*db);
  EXPECT_EQ(row.shopId, shop.toStdString());
  EXPECT_EQ(row.cursor, 0);
  EXPECT_EQ(row.full, 0);
}

TEST_F(Replace, ASecondReplaceKeepsTheFirstCopy) {
  // An earlier copy of today lies in the folder already.
  const QString earlier = dir.filePath(beforeReplaceName(DateTime::now()));
  {
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier copy");
  }
  QString file;
  EXPECT_TRUE(wait(link->replace(answer(true, &file))));
  EXPECT_NE(QFileInfo(file).absoluteFilePath(), QFileInfo(earlier).absoluteFilePath());
  EXPECT_TRUE(QFileInfo::exists(file));
  QFile f(earlier);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "earlier copy");
}

TEST_F(Replace, DeclinedOffersAndFailuresLeaveTheBook) {
  // The share step dismissed: declined, no error, book unchanged.
  EXPECT_FALSE(wait(link->replace(answer(false))));
  EXPECT_EQ(link->state(), (linkAt(LinkStatus::needsReplace, shop, std::nullopt, true, false)));
  EXPECT_EQ(localParties(), 1);

  // The share step fails: replace_failed.
  auto throwing = [](QString) -> QCoro::Task<bool> {
    throw std::runtime_error("the copy could not be written");
    co_return true;
  };
  EXPECT_FALSE(wait(link->replace(throwing)));
  EXPECT_EQ(link->state(), (linkAt(LinkStatus::needsReplace, shop, QStringLiteral("replace_failed"), true, false)));
  EXPECT_EQ(localParties(), 1);
  EXPECT_EQ(syncRow(*db).shopId, std::nullopt);
}

TEST_F(Replace, ABackupThatCannotBeWrittenIsReplaceFailed) {
  link->close();
  // The documents folder lies below a plain file, so nothing can be written there.
  const QString blocker = dir.filePath(QStringLiteral("blocker"));
  {
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  makeLink(blocker + QStringLiteral("/docs"));
  ASSERT_TRUE(linkIs(LinkStatus::needsReplace));
  bool asked = false;
  auto share = [&asked](QString) -> QCoro::Task<bool> {
    asked = true;
    co_return true;
  };
  EXPECT_FALSE(wait(link->replace(share)));
  EXPECT_FALSE(asked);
  EXPECT_EQ(link->state().error, QStringLiteral("replace_failed"));
  EXPECT_TRUE(link->state().declined);
  EXPECT_EQ(localParties(), 1);
}

TEST_F(Replace, OnlyOneReplaceAtATimeAndOnlyWhenNeeded) {
  // notNow declines, and replace still works from there.
  link->notNow();
  EXPECT_EQ(link->state(), (linkAt(LinkStatus::needsReplace, shop, std::nullopt, true, false)));
  bool release = false;
  int shares = 0;
  auto slow = [&](QString) -> QCoro::Task<bool> {
    ++shares;
    while (!release) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    co_return false;
  };
  auto first = link->replace(slow);
  ASSERT_TRUE(waitFor([&] { return shares == 1; }));
  EXPECT_TRUE(link->state().busy);
  // While busy: false at once, nothing changes.
  EXPECT_FALSE(wait(link->replace(answer(true))));
  EXPECT_EQ(shares, 1);
  EXPECT_TRUE(link->state().busy);
  release = true;
  EXPECT_FALSE(wait(std::move(first)));
  EXPECT_FALSE(link->state().busy);

  // Signed out: off, and replace answers false.
  wait(server->auth->signOut());
  ASSERT_TRUE(linkIs(LinkStatus::off));
  EXPECT_FALSE(wait(link->replace(answer(true))));
  link->notNow();
  EXPECT_EQ(link->state(), BookLinkState{});
  EXPECT_EQ(localParties(), 1);
}

}  // namespace
