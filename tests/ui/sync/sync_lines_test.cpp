// The link and sync lines: every state in both languages (with screenshots), and their buttons
// against the real stand-in: "Try again", the replace question with its backup offer, and
// "Sync now".
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include "../shell_fixture.h"
#include "data/app_database.h"
#include "data/backup_files.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "l10n/sync_error_text.h"
#include "logic/sync/sync_fixture.h"
#include "support/wait_for.h"
#include "ui/account/account_fixture.h"
#include "ui/app_window.h"
#include "ui/file_services.h"
#include "ui/forms/form_rules.h"
#include "ui/overlay_host.h"
#include "ui/snack_host.h"
#include "ui/sync/ask_replace.h"
#include "ui/sync/book_link_line.h"
#include "ui/sync/sync_line.h"
#include "ui/theme.h"

using namespace kestrava;
using namespace kestrava::test;

namespace {

// The share sheet's stand-in: keeps what it was offered, then saves, dismisses, fails or waits.
class ScriptedShare : public ShareService {
 public:
  enum class Answer { save, dismiss, fail };
  Answer answer = Answer::save;
  bool hold = false;
  QString target;
  std::vector<SharedFile> offered;
  QCoro::Task<std::optional<QString>> share(QWidget*, SharedFile file) override {
    offered.push_back(file);
    while (hold) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    if (answer == Answer::dismiss) co_return std::nullopt;
    if (answer == Answer::fail) throw FileServiceError("the disk is full");
    writeSharedFile(file, target);
    std::optional<QString> saved = target;
    co_return saved;
  }
};

// A root on a temporary book in the chosen language; its server objects talk to the stand-in
// when one is given.
struct LinesRoot {
  QTemporaryDir dir;
  std::shared_ptr<ScriptedShare> share = std::make_shared<ScriptedShare>();
  std::shared_ptr<ServerObjects> server;
  std::unique_ptr<KestravaApp> app;

  LinesRoot(const QString& lang, StandIn* stand = nullptr) {
    KestravaApp::Options o = rootOptions(dir.filePath(QStringLiteral("prefs/preferences.json")),
                                         dir.filePath(QStringLiteral("kestrava.sqlite")), lang);
    wait(checkSyncDevice(*o.database, stand ? stand->ids->current().deviceId : QStringLiteral("device-1")));
    share->target = dir.filePath(QStringLiteral("shared.db"));
    o.files.share = share;
    if (stand) {
      server = stand->build(patientTimeouts());
      o.server = server;
    }
    app = startRoot(std::move(o), QSize(1280, 720));
  }
  ~LinesRoot() {
    // A run still under way ends before the book goes.
    if (app && app->generation()) {
      auto run = app->generation()->sync().runInProgress();
      app->generation()->closeAll();
      wait(waitForRun(run));
    }
    app.reset();
    theme::setInterfaceLanguage(false);
    QCoreApplication::processEvents();
  }
  AppWindow& window() { return app->window(); }
  BookGeneration& gen() { return *app->generation(); }
  AppDatabase& db() { return app->database(); }

  // The two lines of the current generation on a panel of their own, over the page (so they go
  // with it when the book is reopened).
  QWidget* panel() {
    auto* p = new QFrame(window().page());
    p->setObjectName(QStringLiteral("linesPanel"));
    p->setStyleSheet(QStringLiteral("#linesPanel { background: white; border: 1px solid #D0D0D0; }"));
    auto* col = new QVBoxLayout(p);
    col->setContentsMargins(16, 12, 16, 12);
    col->addWidget(new BookLinkLine(gen()));
    col->addWidget(new SyncLine(gen()));
    col->addStretch();
    p->setGeometry(40, 40, 440, 300);
    p->show();
    p->raise();
    return p;
  }
  template <class T>
  T* find(const char* name) {
    return window().findChild<T*>(QString::fromLatin1(name));
  }
};

void syncShot(QWidget* w, const QString& name) {
  QCoreApplication::processEvents();
  kestrava::testing::saveShot(w, QStringLiteral("sync/") + name);
}

bool isShown(QWidget* w) { return w && w->isVisible(); }

void pressByKey(QPushButton* b) {
  ASSERT_TRUE(b);
  b->setFocus();
  QTest::keyClick(b, Qt::Key_Space);
}

// ---- every state, both languages ----

TEST(SyncLines, EveryStateInBothLanguages) {
  for (const bool ml : {false, true}) {
    const QString lang = ml ? QStringLiteral("ml") : QStringLiteral("en");
    SCOPED_TRACE(lang.toStdString());
    const AppLocalizations& t = appLocalizations(ml);
    LinesRoot root(lang);
    QWidget* panel = root.panel();
    BookLinkCubit& link = root.gen().bookLink();
    SyncCubit& sync = root.gen().sync();
    auto* linkLine = root.find<BookLinkLine>("bookLinkLine");
    auto* syncLine = root.find<SyncLine>("syncLine");
    auto* linkText = root.find<QLabel>("bookLinkText");
    auto* linkError = root.find<QLabel>("bookLinkError");
    auto* useShopBook = root.find<QPushButton>("useShopBookButton");
    auto* tryAgain = root.find<QPushButton>("tryAgainLinkButton");
    auto* syncText = root.find<QLabel>("syncText");
    auto* waiting = root.find<QLabel>("syncWaiting");
    auto* refused = root.find<QLabel>("syncRefused");
    auto* syncNow = root.find<QPushButton>("syncNowButton");

    // Off: both lines show nothing.
    EXPECT_FALSE(isShown(linkLine));
    EXPECT_FALSE(isShown(syncLine));

    const QString shop = QStringLiteral("shop-1");
    struct LinkCase {
      const char* name;
      BookLinkState state;
      QString text;
      std::optional<QString> error;
      bool replaceButton, replaceEnabled, tryButton;
    } linkCases[] = {
        {"link_checking", linkAt(LinkStatus::checking, shop), t.checkingShopBook(), {}, false, false, false},
        {"link_linked", linkAt(LinkStatus::linked, shop), t.bookIsShopBook(), {}, false, false, false},
        {"link_needs_replace", linkAt(LinkStatus::needsReplace, shop), t.bookNotShopBook(), {}, true, true, false},
        {"link_needs_replace_busy",
         linkAt(LinkStatus::needsReplace, shop, std::nullopt, false, true),
         t.bookNotShopBook(),
         {},
         true,
         false,
         false},
        {"link_replace_failed", linkAt(LinkStatus::needsReplace, shop, QStringLiteral("replace_failed"), true, false),
         t.bookNotShopBook(), syncErrorText(t, QStringLiteral("replace_failed")), true, true, false},
        {"link_waiting_offline",
         linkAt(LinkStatus::waiting, shop, QStringLiteral("offline")),
         t.bookNotLinkedYet() + syncErrorText(t, QStringLiteral("offline")),
         {},
         false,
         false,
         true},
        {"link_waiting",
         linkAt(LinkStatus::waiting, shop),
         t.bookNotLinkedYet() + syncErrorText(t, QString()),
         {},
         false,
         false,
         true},
    };
    for (const auto& c : linkCases) {
      SCOPED_TRACE(c.name);
      link.publish(c.state);
      EXPECT_TRUE(isShown(linkLine));
      EXPECT_EQ(linkText->text(), c.text);
      EXPECT_EQ(isShown(linkError), c.error.has_value());
      if (c.error) {
        EXPECT_EQ(linkError->text(), *c.error);
      }
      EXPECT_EQ(isShown(useShopBook), c.replaceButton);
      if (c.replaceButton) {
        EXPECT_EQ(useShopBook->isEnabled(), c.replaceEnabled);
        EXPECT_EQ(useShopBook->text(), t.useShopBook());
      }
      EXPECT_EQ(isShown(tryAgain), c.tryButton);
      if (c.tryButton) {
        EXPECT_EQ(tryAgain->text(), t.tryAgain());
      }
      syncShot(panel, QStringLiteral("%1_%2").arg(QLatin1String(c.name), lang));
    }
    // The question, in this language; closed without an answer it counts as declined.
    link.publish(linkAt(LinkStatus::needsReplace, shop));
    bool asked = false;
    auto question = [&]() -> QCoro::Task<> {
      co_await askReplace(useShopBook, link, *root.app);
      asked = true;
    };
    question();
    ASSERT_TRUE(waitFor([&] { return root.find<QLabel>("alertMessage") != nullptr; }));
    EXPECT_EQ(root.find<QLabel>("alertMessage")->text(), t.replaceBookQuestion());
    EXPECT_EQ(root.find<QPushButton>("confirmCancel")->text(), t.notNow());
    EXPECT_EQ(root.find<QPushButton>("confirmOk")->text(), t.replaceBook());
    QTest::qWait(300);
    syncShot(&root.window(), QStringLiteral("replace_question_%1").arg(lang));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return asked; }));
    EXPECT_TRUE(link.state().declined);
    ASSERT_TRUE(waitFor([&] { return root.find<QLabel>("alertMessage") == nullptr; }));

    link.publish(BookLinkState{});
    EXPECT_FALSE(isShown(linkLine));
    link.publish(linkAt(LinkStatus::linked, shop));

    const format::FormatContext f = format::FormatContext::of(ml ? format::Lang::ml : format::Lang::en);
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime today = QDateTime(now.date(), QTime(0, 5));
    const QDateTime yesterday = QDateTime(now.date().addDays(-1), QTime(18, 5));
    const QString todayTime = format::fmtTime(f, forms::toDateTime(today));
    const QString yesterdayTime = format::fmtDate(f, forms::toDateTime(yesterday)) + QLatin1Char(' ') +
                                  format::fmtTime(f, forms::toDateTime(yesterday));
    struct SyncCase {
      const char* name;
      SyncInfo info;
      QString text;
      std::optional<QString> waitingText, refusedText;
      bool enabled;
    } syncCases[] = {
        {"sync_syncing",
         syncAt(SyncStatus::syncing, std::nullopt, std::nullopt, 1, 0),
         t.syncingNow(),
         t.changesWaiting(1),
         {},
         false},
        {"sync_failed",
         syncAt(SyncStatus::failed, yesterday, QStringLiteral("offline"), 3, 0),
         t.notSynced() + syncErrorText(t, QStringLiteral("offline")),
         t.changesWaiting(3),
         {},
         true},
        {"sync_failed_unknown",
         syncAt(SyncStatus::failed, std::nullopt, QStringLiteral("sync_failed"), 0, 0),
         t.notSynced() + syncErrorText(t, QString()),
         {},
         {},
         true},
        {"sync_not_synced_yet", syncAt(SyncStatus::idle), t.notSyncedYet(), {}, {}, true},
        {"sync_synced_today", syncAt(SyncStatus::idle, today, std::nullopt, 0, 0), t.syncedAt(todayTime), {}, {}, true},
        {"sync_synced_yesterday_refused", syncAt(SyncStatus::idle, yesterday, std::nullopt, 1, 1),
         t.syncedAt(yesterdayTime), t.changesWaiting(1), t.changesRefused(1), true},
        {"sync_refused_many", syncAt(SyncStatus::idle, today, std::nullopt, 12, 3), t.syncedAt(todayTime),
         t.changesWaiting(12), t.changesRefused(3), true},
    };
    for (const auto& c : syncCases) {
      SCOPED_TRACE(c.name);
      sync.publish(c.info);
      EXPECT_TRUE(isShown(syncLine));
      EXPECT_EQ(syncText->text(), c.text);
      EXPECT_EQ(isShown(waiting), c.waitingText.has_value());
      if (c.waitingText) {
        EXPECT_EQ(waiting->text(), *c.waitingText);
      }
      EXPECT_EQ(isShown(refused), c.refusedText.has_value());
      if (c.refusedText) {
        EXPECT_EQ(refused->text(), *c.refusedText);
      }
      EXPECT_EQ(syncNow->isEnabled(), c.enabled);
      EXPECT_EQ(syncNow->text(), t.syncNow());
      syncShot(panel, QStringLiteral("%1_%2").arg(QLatin1String(c.name), lang));
    }
    // The count texts: singular for one, the count first otherwise.
    EXPECT_EQ(t.changesWaiting(3), QStringLiteral("3") + (ml ? QString::fromUtf8(" മാറ്റങ്ങൾ സിങ്കിനായി കാത്തിരിക്കുന്നു")
                                                             : QStringLiteral(" changes waiting to sync")));
    EXPECT_EQ(t.syncedAt(QStringLiteral("T")), ml ? QString::fromUtf8("T-ന് സിങ്ക് ചെയ്തു") : QStringLiteral("Synced at T"));
    sync.publish(SyncInfo{});
    EXPECT_FALSE(isShown(syncLine));
  }
}

// Rows the sync keeps back (noted by the engine in the book) are counted in red under the first
// line, and their list is one button away; the line follows the book as the notes change.
TEST(SyncLines, RowsKeptBackAreCountedAndListed) {
  for (const bool ml : {false, true}) {
    const QString lang = ml ? QStringLiteral("ml") : QStringLiteral("en");
    SCOPED_TRACE(lang.toStdString());
    const AppLocalizations& t = appLocalizations(ml);
    LinesRoot root(lang);
    QWidget* panel = root.panel();
    root.gen().sync().publish(syncAt(SyncStatus::idle, QDateTime::currentDateTime(), std::nullopt, 2, 0));
    auto* held = root.find<QLabel>("syncHeld");
    auto* toggle = root.find<QPushButton>("syncHeldToggle");
    auto* list = root.find<QLabel>("syncHeldList");
    ASSERT_TRUE(held && toggle && list);
    EXPECT_FALSE(isShown(held));
    EXPECT_FALSE(isShown(toggle));

    auto note = [&root](const std::string& sql) {
      wait(root.db().run([sql](Connection& c) {
        c.execute(
            "CREATE TABLE IF NOT EXISTS sync_problems (kind TEXT NOT NULL, table_name TEXT NOT NULL, row_id TEXT NOT "
            "NULL, reason TEXT NOT NULL, changed_at INTEGER NOT NULL, PRIMARY KEY (kind, table_name, row_id))");
        c.execute(sql);
      }));
      root.db().notifyUpdates({TableUpdate{"sync_problems", std::nullopt}});
    };
    note(
        "INSERT INTO sync_problems VALUES ('broken', 'trades', 't-1', 'no items row', 1),"
        " ('broken', 'payments', 'p-1', 'refers to a broken bills row', 1), ('refused', 'parties', 'x', 'r', 1)");
    ASSERT_TRUE(waitFor([&] { return isShown(held); }));
    EXPECT_EQ(held->text(), t.changesHeld(2));
    EXPECT_EQ(toggle->text(), t.showHeldRows());
    EXPECT_FALSE(isShown(list));
    pressByKey(toggle);
    EXPECT_TRUE(isShown(list));
    EXPECT_EQ(toggle->text(), t.hideHeldRows());
    EXPECT_EQ(list->text(), t.heldNeedsHeld(QStringLiteral("payments p-1"), QStringLiteral("bills")) +
                                QLatin1Char('\n') +
                                t.heldNeedsMissing(QStringLiteral("trades t-1"), QStringLiteral("items")));
    syncShot(panel, QStringLiteral("sync_held_rows_%1").arg(lang));
    pressByKey(toggle);
    EXPECT_FALSE(isShown(list));

    // One row whole again: the singular text; none: nothing.
    note("DELETE FROM sync_problems WHERE row_id = 'p-1'");
    ASSERT_TRUE(waitFor([&] { return held->text() == t.changesHeld(1); }));
    syncShot(panel, QStringLiteral("sync_held_row_%1").arg(lang));
    note("DELETE FROM sync_problems WHERE kind = 'broken'");
    ASSERT_TRUE(waitFor([&] { return !isShown(held); }));
    EXPECT_FALSE(isShown(toggle));
    EXPECT_FALSE(isShown(list));
  }
}

// ---- the buttons against the stand-in ----

class SyncLinesLive : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(stand.started); }
  StandIn stand;
};

TEST_F(SyncLinesLive, TryAgainLinksAndSyncNowRunsOneAtATime) {
  LinesRoot root(QStringLiteral("en"), &stand);
  const AppLocalizations& t = appLocalizations(false);
  root.panel();
  stand.signIn(*root.server->auth);
  stand.addFault({{"kind", "drop_before"}, {"path", "/v1/sync/pull"}, {"times", 0}});
  createShopOn(*root.server, QStringLiteral("Shop A"));
  auto* text = root.find<QLabel>("bookLinkText");
  ASSERT_TRUE(waitFor([&] { return root.gen().bookLink().state().status == LinkStatus::waiting; }));
  EXPECT_EQ(text->text(), t.bookNotLinkedYet() + syncErrorText(t, QStringLiteral("offline")));
  EXPECT_FALSE(isShown(root.find<SyncLine>("syncLine")));

  stand.service.clearFaults();
  pressByKey(root.find<QPushButton>("tryAgainLinkButton"));
  ASSERT_TRUE(waitFor([&] { return root.gen().bookLink().state().status == LinkStatus::linked; }));
  EXPECT_EQ(text->text(), t.bookIsShopBook());
  auto* syncText = root.find<QLabel>("syncText");
  auto* syncNow = root.find<QPushButton>("syncNowButton");
  ASSERT_TRUE(waitFor([&] { return root.gen().sync().state().lastSynced.has_value(); }));
  ASSERT_TRUE(waitFor([&] { return !root.gen().sync().runInProgress(); }));
  const QString time = format::fmtTime(format::FormatContext::of(format::Lang::en),
                                       forms::toDateTime(*root.gen().sync().state().lastSynced));
  EXPECT_EQ(syncText->text(), t.syncedAt(time));
  EXPECT_TRUE(syncNow->isEnabled());

  // While a run is under way "Sync now" is disabled.
  stand.hold(QStringLiteral("/v1/sync/pull"));
  pressByKey(syncNow);
  ASSERT_TRUE(waitFor([&] { return stand.holds(QStringLiteral("/v1/sync/pull")); }));
  EXPECT_EQ(syncText->text(), t.syncingNow());
  EXPECT_FALSE(syncNow->isEnabled());
  syncShot(root.window().findChild<QWidget*>(QStringLiteral("linesPanel")), QStringLiteral("live_syncing_en"));
  stand.release();
  ASSERT_TRUE(waitFor([&] { return syncNow->isEnabled(); }));

  // A failed run: the first line says so, and the button is there again.
  stand.addFault({{"kind", "error"}, {"path", "/v1/sync/pull"}, {"status", 503}, {"code", "unavailable"}});
  pressByKey(syncNow);
  ASSERT_TRUE(waitFor([&] { return root.gen().sync().state().status == SyncStatus::failed; }));
  EXPECT_EQ(syncText->text(), t.notSynced() + syncErrorText(t, QStringLiteral("unavailable")));
  EXPECT_TRUE(syncNow->isEnabled());
}

// A server that answers wrongly: a verdict with another row than the one it answers counts the
// edit as refused and keeps it queued; a page of more rows than asked for fails the run.
TEST_F(SyncLinesLive, AWrongAnswerIsShownOnTheSyncLine) {
  LinesRoot root(QStringLiteral("en"), &stand);
  const AppLocalizations& t = appLocalizations(false);
  root.panel();
  stand.signIn(*root.server->auth);
  createShopOn(*root.server, QStringLiteral("Shop A"));
  ASSERT_TRUE(waitFor([&] { return root.gen().bookLink().state().status == LinkStatus::linked; }));
  ASSERT_TRUE(waitFor([&] { return root.gen().sync().state().lastSynced.has_value(); }));
  ASSERT_TRUE(waitFor([&] { return !root.gen().sync().runInProgress(); }));
  auto* syncText = root.find<QLabel>("syncText");
  auto* refused = root.find<QLabel>("syncRefused");
  auto* syncNow = root.find<QPushButton>("syncNowButton");
  EXPECT_FALSE(isShown(refused));

  const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  const QJsonObject other{{"id", "another-party"}, {"created_at", 1}, {"updated_at", 1},     {"name", "Other"},
                          {"phone", ""},           {"place", ""},     {"opening_balance", 0}};
  stand.addFault({{"kind", "verdict"},
                  {"table", "parties"},
                  {"id", QString::fromStdString(id)},
                  {"status", "stale"},
                  {"row", other},
                  {"times", 0}});
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  wait(root.db().customStatement("INSERT INTO parties (id, created_at, updated_at, name) VALUES (?, ?, ?, 'Ravi')",
                                 {id, int64_t{now}, int64_t{now}}));
  ASSERT_TRUE(waitFor([&] { return !root.gen().sync().runInProgress(); }));
  pressByKey(syncNow);
  ASSERT_TRUE(waitFor([&] { return isShown(refused); }));
  EXPECT_EQ(refused->text(), t.changesRefused(1));
  auto count = [&root](const std::string& sql, std::vector<SqlValue> args = {}) {
    auto job = [sql, args](Connection& c) { return std::get<int64_t>(c.selectValue(sql, args)); };
    return wait(root.db().run(std::move(job)));
  };
  EXPECT_EQ(count("SELECT COUNT(*) FROM parties WHERE id = 'another-party'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_outbox WHERE row_id = ?", {id}), 1);

  QJsonArray rows;
  for (int i = 0; i <= kPullPageLimit; ++i) {
    QJsonObject r = other;
    r.insert("id", QStringLiteral("p-%1").arg(i));
    rows.append(r);
  }
  stand.addFault(
      {{"kind", "wrong_shape"},
       {"method", "GET"},
       {"path", "/v1/sync/pull"},
       {"body", QJsonObject{{"rows", QJsonObject{{"parties", rows}}}, {"next_cursor", 100000}, {"has_more", false}}}});
  ASSERT_TRUE(waitFor([&] { return syncNow->isEnabled(); }));
  pressByKey(syncNow);
  ASSERT_TRUE(waitFor([&] { return root.gen().sync().state().status == SyncStatus::failed; }));
  EXPECT_EQ(syncText->text(), t.notSynced() + syncErrorText(t, QStringLiteral("bad_response")));
  EXPECT_EQ(count("SELECT COUNT(*) FROM parties WHERE id LIKE 'p-%'"), 0);
  EXPECT_EQ(refused->text(), t.changesRefused(1));
}

// A server whose certificate is refused: the sync line says that the connection was refused as
// not secure, in both languages, rather than that there is no connection; each language against a
// stand-in of its own.
static void refusedCertificateShownAsNotSecure(StandIn& stand, const bool ml) {
  const QString lang = ml ? QStringLiteral("ml") : QStringLiteral("en");
  SCOPED_TRACE(lang.toStdString());
  LinesRoot root(lang, &stand);
  const AppLocalizations& t = appLocalizations(ml);
  QWidget* panel = root.panel();
  stand.signIn(*root.server->auth);
  createShopOn(*root.server, QStringLiteral("Shop ") + lang);
  ASSERT_TRUE(waitFor([&] { return root.gen().bookLink().state().status == LinkStatus::linked; }));
  ASSERT_TRUE(waitFor([&] { return root.gen().sync().state().lastSynced.has_value(); }));
  ASSERT_TRUE(waitFor([&] { return !root.gen().sync().runInProgress(); }));
  auto* syncText = root.find<QLabel>("syncText");
  auto* syncNow = root.find<QPushButton>("syncNowButton");

  // New connections meet a certificate no one trusts; the open ones are dropped at the pull,
  // so each run uses up one of them until only new connections are left.
  stand.addFault({{"kind", "untrusted_cert"}, {"times", 0}});
  stand.addFault({{"kind", "drop_before"}, {"path", "/v1/sync/pull"}, {"times", 0}});
  std::optional<QString> error;
  for (int run = 0; run < 8 && error != QLatin1String("insecure_connection"); ++run) {
    ASSERT_TRUE(waitFor([&] { return syncNow->isEnabled() && !root.gen().sync().runInProgress(); }));
    pressByKey(syncNow);
    ASSERT_TRUE(waitFor(
        [&] { return !root.gen().sync().runInProgress() && root.gen().sync().state().status == SyncStatus::failed; }));
    error = root.gen().sync().state().error;
  }
  ASSERT_EQ(error.value_or(QString()).toStdString(), "insecure_connection");
  EXPECT_EQ(syncText->text(), t.notSynced() + syncErrorText(t, QStringLiteral("insecure_connection")));
  EXPECT_NE(syncText->text(), t.notSynced() + syncErrorText(t, QStringLiteral("offline")));
  syncShot(panel, QStringLiteral("live_insecure_") + lang);
  stand.service.clearFaults();
}

TEST_F(SyncLinesLive, ARefusedCertificateIsShownAsNotSecure) { refusedCertificateShownAsNotSecure(stand, false); }

TEST_F(SyncLinesLive, ARefusedCertificateIsShownAsNotSecureInMalayalam) {
  refusedCertificateShownAsNotSecure(stand, true);
}

// The whole-book procedure while server calls of the old generation are under way: it waits for
// the sync run before it closes the book, and a link check answered late writes nothing.
TEST_F(SyncLinesLive, AReopenWaitsForTheRunAndDropsALateCheck) {
  for (const bool duringRun : {true, false}) {
    SCOPED_TRACE(duringRun ? "during a run" : "during a check");
    // A server of its own: signed in again on the same one, the session would come back with the
    // first case's shop and link the new book to it before the case's own shop is made.
    StandIn own;
    ASSERT_TRUE(own.started);
    LinesRoot root(QStringLiteral("en"), &own);
    own.signIn(*root.server->auth);
    std::shared_ptr<SyncRunFlight> flight;
    if (duringRun) {
      createShopOn(*root.server, QStringLiteral("Shop A"));
      ASSERT_TRUE(waitFor([&] { return root.gen().sync().state().lastSynced.has_value(); }));
      ASSERT_TRUE(waitFor([&] { return !root.gen().sync().runInProgress(); }));
      // Held until the reopen has had time to be over, had it not waited for the run.
      own.hold(QStringLiteral("/v1/sync/pull"));
      // The application comes back to the front: a run starts.
      Q_EMIT static_cast<QGuiApplication*>(QCoreApplication::instance())
          ->applicationStateChanged(Qt::ApplicationActive);
      flight = root.gen().sync().runInProgress();
      ASSERT_TRUE(flight);
      // The run waits for the server's answer once the service holds its pull.
      ASSERT_TRUE(waitFor([&] { return own.holds(QStringLiteral("/v1/sync/pull")); }));
    } else {
      own.hold(QStringLiteral("/v1/sync/pull"));
      createShopOn(*root.server, QStringLiteral("Shop B"));
      ASSERT_EQ(root.gen().bookLink().state().status, LinkStatus::checking);
    }
    const int before = root.app->generationNumber();
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
      co_await root.app->reopenBook({}, {}, {});
      done = true;
    };
    body();
    if (flight) {
      // The run cannot end while its pull is held, so neither can a reopen that waits for it.
      QTest::qWait(300);
      EXPECT_FALSE(done);
      own.release();
    }
    ASSERT_TRUE(waitFor([&] { return done; }));
    if (flight) {
      EXPECT_TRUE(flight->done());
    }
    EXPECT_EQ(root.app->generationNumber(), before + 1);
    // The new generation links the book on its own.
    ASSERT_TRUE(waitFor([&] { return root.gen().bookLink().state().status == LinkStatus::linked; }));
    // The new generation's first run has ended; only then is the old check answered, and its
    // late answer must change nothing.
    ASSERT_TRUE(waitFor([&] {
      const SyncCubit& sync = root.gen().sync();
      return sync.state().lastSynced.has_value() && !sync.runInProgress();
    }));
    if (!flight) {
      own.release();
      wait(root.server->client->shopCallsEnded());
      for (int i = 0; i < 3; ++i) wait(root.db().bookHasData());
    }
    EXPECT_TRUE(syncRow(root.db()).shopId.has_value());
    EXPECT_EQ(root.gen().bookLink().state().status, LinkStatus::linked);
    wait(root.server->auth->signOut());
  }
}

// The application going while a run waits for the server: the run still ends, on the book and
// the server objects it was using, and the book stays whole for the next start.
TEST_F(SyncLinesLive, QuittingDuringARunLetsTheRunEndOnItsBook) {
  LinesRoot root(QStringLiteral("en"), &stand);
  const QString book = root.db().path();
  stand.signIn(*root.server->auth);
  createShopOn(*root.server, QStringLiteral("Shop A"));
  ASSERT_TRUE(waitFor([&] { return root.gen().sync().state().lastSynced.has_value(); }));
  ASSERT_TRUE(waitFor([&] { return !root.gen().sync().runInProgress(); }));
  addParty(root.db(), "Before quitting");
  // Held until the root has gone.
  stand.hold(QStringLiteral("/v1/sync/pull"));
  Q_EMIT static_cast<QGuiApplication*>(QCoreApplication::instance())->applicationStateChanged(Qt::ApplicationActive);
  std::shared_ptr<SyncRunFlight> flight = root.gen().sync().runInProgress();
  ASSERT_TRUE(flight);
  // The run waits for the pull's answer once the service holds it.
  ASSERT_TRUE(waitFor([&] { return stand.holds(QStringLiteral("/v1/sync/pull")); }));
  root.app.reset();
  EXPECT_FALSE(flight->done());
  stand.release();
  ASSERT_TRUE(waitFor([&] { return flight->done(); }));
  // What the run kept goes on the next turn of the loop.
  QTest::qWait(50);
  AppDatabase again(book);
  EXPECT_EQ(countOf(again, "SELECT COUNT(*) FROM parties WHERE name = 'Before quitting'"), 1);
  EXPECT_TRUE(syncRow(again).shopId.has_value());
  wait(again.close());
}

// A book with entries, and a shop whose server book has rows: the line offers the shop's book.
class ReplaceLive : public SyncLinesLive {
 protected:
  void start(LinesRoot& root) {
    addParty(root.db(), "Local party");
    stand.signIn(*root.server->auth);
    shop = createShopOn(*root.server, QStringLiteral("Shop A"), false);
    QTemporaryDir otherDir;
    {
      AppDatabase other(otherDir.filePath(QStringLiteral("other.sqlite")));
      wait(checkSyncDevice(other, stand.ids->current().deviceId));
      addParty(other, "Shop party");
      pushWholeBook(other, *root.server, shop);
      wait(other.close());
    }
    root.panel();
    wait(root.server->auth->refreshNow());
    ASSERT_TRUE(waitFor([&] { return root.gen().bookLink().state().status == LinkStatus::needsReplace; }));
    // Above the home screen the gate asks by itself.
    ASSERT_TRUE(waitFor([&] { return root.find<QLabel>("alertMessage") != nullptr; }));
  }
  static bool noQuestion(LinesRoot& root) {
    return waitFor([&] { return root.find<QLabel>("alertMessage") == nullptr; });
  }
  int64_t parties(LinesRoot& root, const char* name) {
    return countOf(root.db(), std::string("SELECT COUNT(*) FROM parties WHERE name = '") + name + "'");
  }
  // Presses "Use the shop's book" and answers the question with `key` (Escape, or the button).
  void ask(LinesRoot& root, const char* button) {
    ASSERT_TRUE(noQuestion(root));
    pressByKey(root.find<QPushButton>("useShopBookButton"));
    ASSERT_TRUE(waitFor([&] { return root.find<QLabel>("alertMessage") != nullptr; }));
    if (!button) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
      pressByKey(root.find<QPushButton>(button));
    }
  }
  QString shop;
};

TEST_F(ReplaceLive, DeclinedDismissedAndFailedLeaveTheBook) {
  LinesRoot root(QStringLiteral("en"), &stand);
  const AppLocalizations& t = appLocalizations(false);
  start(root);
  BookLinkCubit& link = root.gen().bookLink();
  EXPECT_EQ(root.find<QLabel>("bookLinkText")->text(), t.bookNotShopBook());

  // The gate's question, with its own buttons.
  EXPECT_EQ(root.find<QLabel>("alertMessage")->text(), t.replaceBookQuestion());
  EXPECT_EQ(root.find<QPushButton>("confirmCancel")->text(), t.notNow());
  EXPECT_EQ(root.find<QPushButton>("confirmOk")->text(), t.replaceBook());
  syncShot(&root.window(), QStringLiteral("live_gate_question_en"));
  // Closed without a choice: declined, and the line still offers it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return link.state().declined; }));
  EXPECT_TRUE(isShown(root.find<QPushButton>("useShopBookButton")));
  ASSERT_TRUE(noQuestion(root));
  // The gate does not ask again by itself.
  QTest::qWait(200);
  EXPECT_EQ(root.find<QLabel>("alertMessage"), nullptr);

  // "Not now": declined as well.
  ask(root, "confirmCancel");
  ASSERT_TRUE(noQuestion(root));
  EXPECT_TRUE(link.state().declined);
  EXPECT_TRUE(root.share->offered.empty());

  // The share sheet dismissed: the snack bar says so; nothing replaced.
  root.share->answer = ScriptedShare::Answer::dismiss;
  ask(root, "confirmOk");
  ASSERT_TRUE(waitFor([&] { return currentSnack(&root.window()) != nullptr; }));
  EXPECT_EQ(currentSnack(&root.window())->objectName(), "notReplacedSnack");
  EXPECT_EQ(currentSnack(&root.window())->text(), t.notReplacedNoBackup());
  ASSERT_EQ(root.share->offered.size(), 1u);
  EXPECT_EQ(root.share->offered[0].fileName, backupName(forms::toDateTime(forms::now())));
  EXPECT_EQ(root.share->offered[0].mediaType, "application/octet-stream");
  EXPECT_TRUE(isShown(root.find<QPushButton>("useShopBookButton")));
  EXPECT_EQ(parties(root, "Local party"), 1);
  hideCurrentSnack(&root.window());

  // The copy could not be offered: no snack bar, the line shows the failure in red.
  root.share->answer = ScriptedShare::Answer::fail;
  ask(root, "confirmOk");
  ASSERT_TRUE(waitFor([&] { return link.state().error.has_value(); }));
  QTest::qWait(100);
  EXPECT_EQ(currentSnack(&root.window()), nullptr);
  EXPECT_TRUE(isShown(root.find<QLabel>("bookLinkError")));
  EXPECT_EQ(root.find<QLabel>("bookLinkError")->text(), syncErrorText(t, QStringLiteral("replace_failed")));
  EXPECT_EQ(parties(root, "Local party"), 1);
  EXPECT_EQ(syncRow(root.db()).shopId, std::nullopt);
}

TEST_F(ReplaceLive, ReplacedBookIsReopenedAndSyncsTheShopsBook) {
  LinesRoot root(QStringLiteral("en"), &stand);
  const AppLocalizations& t = appLocalizations(false);
  start(root);
  root.share->hold = true;
  // "Replace" in the gate's question.
  pressByKey(root.find<QPushButton>("confirmOk"));
  ASSERT_TRUE(waitFor([&] { return root.share->offered.size() == 1; }));
  // While the replacement is under way the button is disabled.
  EXPECT_TRUE(root.gen().bookLink().state().busy);
  EXPECT_FALSE(root.find<QPushButton>("useShopBookButton")->isEnabled());
  const int before = root.app->generationNumber();
  root.share->hold = false;
  ASSERT_TRUE(waitFor([&] { return root.app->generationNumber() > before && !root.app->isReopening(); }));
  // The reopen says so in the window's own message line.
  ASSERT_TRUE(waitFor([&] { return root.window().snack()->isVisible(); }));
  EXPECT_EQ(root.window().snack()->text(), t.bookReplaced());
  // The copy kept in the documents folder holds the old book.
  const QString kept = root.dir.filePath(beforeReplaceName(forms::toDateTime(forms::now())));
  ASSERT_TRUE(QFileInfo::exists(kept));
  {
    AppDatabase copy(kept);
    EXPECT_EQ(countOf(copy, "SELECT COUNT(*) FROM parties WHERE name = 'Local party'"), 1);
    wait(copy.close());
  }
  // The new generation is linked and pulls the shop's book.
  ASSERT_TRUE(waitFor([&] { return root.gen().bookLink().state().status == LinkStatus::linked; }));
  ASSERT_TRUE(waitFor([&] { return parties(root, "Shop party") == 1; }));
  EXPECT_EQ(parties(root, "Local party"), 0);
  EXPECT_EQ(syncRow(root.db()).shopId, shop.toStdString());
}

}  // namespace
