// The home shell's layouts across window sizes, its add buttons and badge, Ctrl+N on each tab,
// and the whole-book procedure.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "base/id.h"
#include "data/record_ids.h"
#include "l10n/app_localizations.h"
#include "logic/auth_cubit.h"
#include "logic/items_setup_cubit.h"
#include "logic/ledger_cubit.h"
#include "logic/locale_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "logic/rates_prompt_cubit.h"
#include "logic/sync_cubit.h"
#include "shell_fixture.h"
#include "support/await_task.h"
#include "ui/app_gate.h"
#include "ui/forms/form_rules.h"
#include "ui/home_shell.h"
#include "ui/home_shell_model.h"
#include "ui/items_setup.h"
#include "ui/overlay_host.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// Brings a new generation past the gate to the home shell. The language is chosen first, then a
// session with a shop id is published; without either, the gate would stop at its language,
// sign-in or shop page.
void toHome(Root& root, const QString& lang = QStringLiteral("en")) {
  root.gen().locale().choose(lang);
  Session s;
  s.shopId = QStringLiteral("shop-1");
  root.gen().auth().publish(AuthState{false, s});
}

// The shell reads a loaded ledger; the book's own snapshot is cut off so the test decides.
bool fakeLoaded(Root& root, bool ratesMissing = false, bool cashDay = true, bool detachPurchase = true) {
  // The disconnect has to come before setLedger, or a later snapshot from the real ledger could
  // overwrite the values given here.
  HomeShellModel& m = root.gen().shellModel();
  QObject::disconnect(&root.gen().ledger(), nullptr, &m, nullptr);
  if (detachPurchase) {
    // The purchase holders are cut off too; the test sets the panel and draft on the model.
    QObject::disconnect(&root.gen().purchasePanel(), nullptr, &m, nullptr);
    QObject::disconnect(&root.gen().purchaseDraft(), nullptr, &m, nullptr);
    // With both callbacks empty, panel and edit requests are settled inside the model, so a click
    // on New purchase still turns panelOpen() true with no holder attached.
    m.onSetPanelOpen = nullptr;
    m.onEndEdit = nullptr;
  }
  // The two functions answer per date whether rates are missing and whether the cash day is set.
  // They capture their flags by value because the model calls them after this helper has returned.
  m.setLedger(
      true, {}, [ratesMissing](const QDate&) { return ratesMissing; }, [cashDay](const QDate&) { return cashDay; });
  return true;
}

// Searches the window anew at each call and gives null while no shell is built. A reopened book
// gets a new shell, so a pointer from before a reopen must not be kept.
HomeShell* shell(Root& root) { return root.window().findChild<HomeShell*>(); }

// Asks whether the widget would show if the window did, so hidden parents count but the window's
// own state does not. A name that is not found gives false, the same as a hidden widget.
bool visible(Root& root, const char* name) {
  auto* w = root.window().findChild<QWidget*>(QString::fromLatin1(name));
  return w && w->isVisibleTo(&root.window());
}

// Events are processed so that the new size has reached the layouts before the caller reads them.
void resize(Root& root, int w, int h) {
  root.window().resize(w, h);
  QCoreApplication::processEvents();
}

}  // namespace

TEST(HomeShell, LayoutFollowsTheWindowClass) {
  Root root;
  toHome(root);
  ASSERT_TRUE(fakeLoaded(root));
  HomeShell* s = shell(root);
  ASSERT_NE(s, nullptr);
  // Tab 1 has the sale controls checked below, and as it is not the first tab, a resize that reset
  // the selection would be noticed.
  s->setCurrentTab(1);
  struct Case {
    int w, h;
    bool phone, wide, fits;
  };
  // The rows stand on both sides of each limit. Phone means a shorter side under 640 (639 yes, 640
  // no), wide means a width from 840 (839 no, 840 yes), and the panel fits from 960x680, so
  // 959x680 and 960x679 both fail.
  const Case cases[] = {
      {1000, 600, true, true, false},  // shorter side under 640
      {639, 900, true, false, false}, {640, 640, false, false, false}, {839, 700, false, false, false},
      {840, 700, false, true, false}, {959, 680, false, true, false},  {960, 679, false, true, false},
      {960, 680, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.w).arg(c.h).toStdString());
    resize(root, c.w, c.h);
    EXPECT_EQ(s->phone(), c.phone);
    EXPECT_EQ(s->wide(), c.wide);
    EXPECT_EQ(s->panelFits(), c.fits);
    // The rail and the bottom bar replace each other by width alone: 1000x600 counts as a phone
    // and still gets the rail.
    EXPECT_EQ(visible(root, "sideRail"), c.wide);
    EXPECT_EQ(visible(root, "bottomBar"), !c.wide);
    // The current tab survives every resize.
    EXPECT_EQ(s->currentTab(), 1);
    EXPECT_EQ(visible(root, "newSaleChip"), c.wide);
    // The Sale button stands beside New purchase on tabs 0 and 1 only.
    EXPECT_EQ(visible(root, "saleButton"), !c.wide);
  }
  // On a phone-sized window the first tab is Home with the keypad and the Entry/Summary switch.
  resize(root, 400, 780);
  s->setCurrentTab(0);
  // The first tab's name depends on the layout: Home here in the bottom bar, Summary in the rail
  // at 1280x720 below.
  EXPECT_EQ(root.window().findChild<QAbstractButton*>("navTab0")->text(), "Home");
  EXPECT_TRUE(visible(root, "homeSwitch"));
  EXPECT_FALSE(visible(root, "shellTitle"));
  EXPECT_TRUE(visible(root, "KeypadEntryScreen"));
  // The keypad is itself the place to enter a purchase, so the first phone tab has no add button.
  EXPECT_FALSE(visible(root, "addButton"));
  QTest::mouseClick(root.window().findChild<QAbstractButton*>("segmentSummary"), Qt::LeftButton);
  EXPECT_TRUE(s->summaryShown());
  EXPECT_TRUE(visible(root, "DashboardScreen"));
  // Back returns to the entry view.
  QTest::keyClick(s, Qt::Key_Escape);
  EXPECT_FALSE(s->summaryShown());
  resize(root, 1280, 720);
  EXPECT_EQ(root.window().findChild<QAbstractButton*>("railTab0")->text(), "Summary");
}

TEST(HomeShell, SpinnerAndNoButtonsUntilTheLedgerLoads) {
  Root root(QSize(400, 780));
  toHome(root);
  HomeShell* s = shell(root);
  HomeShellModel& m = root.gen().shellModel();
  // The ledger is still connected to the model in this test, so the checks that follow are made
  // before any events are processed; the book's own snapshot could otherwise replace this unloaded
  // state.
  m.setLedger(false, {}, {}, {});
  EXPECT_FALSE(visible(root, "addButton"));
  EXPECT_FALSE(visible(root, "homeSwitch"));
  // While loading, the title stands where the Entry/Summary switch goes once the ledger is there.
  EXPECT_TRUE(visible(root, "shellTitle"));
  EXPECT_EQ(root.window().findChild<QLabel*>("shellTitle")->text(), "Home");
  // Navigation does not wait for the ledger.
  QTest::mouseClick(root.window().findChild<QAbstractButton*>("navTab3"), Qt::LeftButton);
  EXPECT_EQ(s->currentTab(), 3);
}

TEST(HomeShell, AddButtonsAndBadge) {
  Root root(QSize(400, 780));
  toHome(root);
  ASSERT_TRUE(fakeLoaded(root));
  HomeShell* s = shell(root);
  HomeShellModel& m = root.gen().shellModel();
  // Indexed by tab. The first entry is empty and unused, since the phone's first tab has no add
  // button and the loop starts at 1.
  const char* labels[] = {"", "New purchase", "Add item", "Add party", "Add rate"};
  for (int tab = 1; tab < 5; ++tab) {
    s->setCurrentTab(tab);
    EXPECT_TRUE(visible(root, "addButton"));
    EXPECT_EQ(root.window().findChild<QPushButton*>("addButton")->text(), labels[tab]);
    EXPECT_EQ(visible(root, "saleButton"), tab == 1);
  }
  s->setCurrentTab(1);
  m.setDraftLines(3);
  EXPECT_TRUE(visible(root, "addBadge"));
  EXPECT_EQ(root.window().findChild<QLabel*>("addBadge")->text(), "3");
  auto* sale = root.window().findChild<QPushButton*>("saleButton");
  auto* add = root.window().findChild<QPushButton*>("addButton");
  EXPECT_TRUE(sale->isVisible());
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1 for a gap of 12. A
  // Sale button with top 500 and height 48 has bottom 547, and New purchase then starts at 560.
  EXPECT_EQ(sale->geometry().bottom() + 12 + 1, add->geometry().top());
  saveShot(&root.window(), QStringLiteral("home_phone_trades_en"));
  // The button found before the switch is read again after it: a language change relabels the
  // living widget and does not rebuild it.
  root.gen().locale().toggle();
  EXPECT_EQ(add->text(), QString::fromUtf8("പുതിയ വാങ്ങൽ"));
  saveShot(&root.window(), QStringLiteral("home_phone_trades_ml"));
  m.setDraftLines(0);
  EXPECT_FALSE(visible(root, "addBadge"));
  // The badge belongs to the purchase button, so two draft lines do not show on Stock.
  s->setCurrentTab(2);
  m.setDraftLines(2);
  EXPECT_FALSE(visible(root, "addBadge"));

  // Phone: New purchase goes to the keypad view; Stock's add opens the item form.
  s->setCurrentTab(1);
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_EQ(s->currentTab(), 0);
  EXPECT_FALSE(s->summaryShown());
  s->setCurrentTab(2);
  // The pointer taken on tab 1 still serves here, because one button changes its label and action
  // with the tab.
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_TRUE(visible(root, "ItemForm"));
  EXPECT_TRUE(visible(root, "formBottomSheet"));
}

TEST(HomeShell, InlinePanelHidesTheAddButton) {
  Root root(QSize(1280, 720));
  toHome(root);
  ASSERT_TRUE(fakeLoaded(root));
  HomeShell* s = shell(root);
  HomeShellModel& m = root.gen().shellModel();
  // The arguments are the open flag, the count of entry requests and the draft being edited. At
  // 1280x720 the panel fits inline, so closing it brings back both the add button and the button
  // that shows the panel.
  m.setPanel(false, 0, nullptr);
  EXPECT_TRUE(visible(root, "addButton"));
  EXPECT_TRUE(visible(root, "showPanelButton"));
  saveShot(&root.window(), QStringLiteral("home_wide_en"));
  QTest::mouseClick(root.window().findChild<QPushButton*>("addButton"), Qt::LeftButton);
  EXPECT_TRUE(m.panelOpen());
  EXPECT_FALSE(visible(root, "addButton"));
  EXPECT_FALSE(visible(root, "showPanelButton"));
  // The panel is still open, but it stands beside tabs 0 and 1 only, so the add button returns on
  // tab 3.
  s->setCurrentTab(3);
  EXPECT_TRUE(visible(root, "addButton"));
  root.gen().locale().choose(QStringLiteral("ml"));
  s->setCurrentTab(0);
  m.setPanel(false, 0, nullptr);
  saveShot(&root.window(), QStringLiteral("home_wide_ml"));
}

TEST(HomeShell, CtrlNOnEveryTab) {
  // One size for each outcome: at 1280x720 the panel fits, 900x700 is no phone but under 960 wide
  // and so uses a side sheet, and 400x780 is a phone and uses the keypad.
  for (const QSize size : {QSize(1280, 720), QSize(900, 700), QSize(400, 780)}) {
    SCOPED_TRACE(size.width());
    Root root(size);
    toHome(root);
    ASSERT_TRUE(fakeLoaded(root, false, true, false));  // the real panel holder
    root.window().activateWindow();
    // Focus and shortcuts need an active window, and activation comes from the window system some
    // time after the request.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root.window()));
    HomeShell* s = shell(root);
    HomeShellModel& m = root.gen().shellModel();
    for (int tab = 0; tab < 5; ++tab) {
      SCOPED_TRACE(tab);
      // Closed through the holder, which drives the model in this test. A panel left open by the
      // previous tab would let the check pass without the shortcut doing anything.
      root.gen().purchasePanel().setOpen(false);
      s->setCurrentTab(tab);
      // Starts from the summary, so that on a phone the shortcut has to switch back to the entry
      // view.
      s->setSummary(true);
      s->setFocus();
      QTest::keyClick(s, Qt::Key_N, Qt::ControlModifier);
      QCoreApplication::processEvents();
      auto sheets = openOverlays(&root.window());
      if (size.width() == 400) {
        EXPECT_EQ(s->currentTab(), 0);
        EXPECT_FALSE(s->summaryShown());
        EXPECT_TRUE(sheets.isEmpty());
      } else if (tab <= 1 && s->panelFits()) {
        EXPECT_TRUE(m.panelOpen());
        EXPECT_TRUE(sheets.isEmpty());
      } else {
        // Reached on tabs 2 to 4 at 1280x720 and on all five at 900x700.
        ASSERT_EQ(sheets.size(), 1);
        EXPECT_EQ(sheets.front()->objectName(), "purchaseSideSheet");
        EXPECT_TRUE(sheets.front()->content()->property("focusFarmer").toBool());
        // The sheet must be gone before the next tab, which expects to find exactly one or none.
        sheets.front()->dismiss();
        QCoreApplication::processEvents();
      }
    }
  }
}

TEST(HomeShell, CtrlNEndsAnEditWhileTheButtonKeepsIt) {
  Root root(QSize(900, 700));
  toHome(root);
  ASSERT_TRUE(fakeLoaded(root));
  root.window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root.window()));
  HomeShell* s = shell(root);
  HomeShellModel& m = root.gen().shellModel();
  // A plain object is enough, as the test compares nothing but its address.
  QObject editDraft;
  s->setCurrentTab(1);
  m.setPanel(false, 0, &editDraft);
  QTest::mouseClick(root.window().findChild<QPushButton*>("addButton"), Qt::LeftButton);
  EXPECT_EQ(m.editDraft(), &editDraft);
  // At 900 wide the panel does not fit, so the button opened a sheet. It is dismissed and the
  // focus given back to the shell before the shortcut is tried.
  ASSERT_EQ(openOverlays(&root.window()).size(), 1);
  openOverlays(&root.window()).front()->dismiss();
  QCoreApplication::processEvents();
  s->setFocus();
  QTest::keyClick(s, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(m.editDraft(), nullptr);
}

TEST(HomeShell, PhoneEditRequestBringsTheKeypadForward) {
  Root root(QSize(400, 780));
  toHome(root);
  ASSERT_TRUE(fakeLoaded(root));
  HomeShell* s = shell(root);
  s->setCurrentTab(3);
  HomeShellModel& m = root.gen().shellModel();
  // A request to edit arrives as a raised counter. The panel stays closed and no draft is passed,
  // so the counter is what moves the shell from tab 3 to the keypad.
  m.setPanel(false, m.entryRequests() + 1, nullptr);
  EXPECT_EQ(s->currentTab(), 0);
  EXPECT_FALSE(s->summaryShown());
}

TEST(HomeShell, RatesPromptOncePerDay) {
  Root root(QSize(1280, 720));
  int opened = 0;
  bool lastRates = false;
  // Stands in for the real prompt and finishes at once. It is installed before the shell exists,
  // so the first prompt is already counted. The flag is true when rates are to be asked for and
  // false for cash alone.
  root.app->screens().showTodaysRates = [&](QWidget*, BookGeneration&, bool rates) -> QCoro::Task<> {
    ++opened;
    lastRates = rates;
    co_return;
  };
  toHome(root);
  HomeShellModel& m = root.gen().shellModel();
  fakeLoaded(root, true, false);  // coded items without today's rates
  // The first prompt comes after a delay, so it is waited for; the direct calls to maybeAskRates()
  // below open theirs before they return.
  ASSERT_TRUE(waitFor([&] { return opened == 1; }));
  EXPECT_TRUE(lastRates);
  EXPECT_TRUE(root.gen().ratesPrompt().shownOn(forms::now()));
  shell(root)->maybeAskRates();
  EXPECT_EQ(opened, 1);
  // The program's clock passes midnight: the new day asks again.
  const auto before = forms::setClock([] { return QDateTime::currentDateTime().addDays(1); });
  shell(root)->maybeAskRates();
  EXPECT_EQ(opened, 2);
  EXPECT_TRUE(root.gen().ratesPrompt().shownOn(forms::now()));
  // The clock is shared by the whole process, so leaving it moved would put later tests a day
  // ahead.
  forms::setClock(before);
  opened = 1;  // the steps below count from the first day's prompt
  // A new day: nothing coded, no cash day -> cash only.
  root.gen().ratesPrompt().markShown(forms::now().addDays(-1));
  m.setLedger(
      true, {}, [](const QDate&) { return false; }, [](const QDate&) { return false; });
  shell(root)->maybeAskRates();
  EXPECT_EQ(opened, 2);
  EXPECT_FALSE(lastRates);
  // Everything set: no prompt and nothing recorded.
  root.gen().ratesPrompt().markShown(forms::now().addDays(-1));
  // Marking yesterday took the place of today's mark from the prompt just shown, as the record
  // keeps one day. That is why shownOn() for today is false below when no prompt opens.
  m.setLedger(
      true, {}, [](const QDate&) { return false; }, [](const QDate&) { return true; });
  shell(root)->maybeAskRates();
  EXPECT_EQ(opened, 2);
  EXPECT_FALSE(root.gen().ratesPrompt().shownOn(forms::now()));
  // Waiting for the shop's book: no prompt until the first pull is known, then 500 ms later.
  m.setLedger(
      true, {}, [](const QDate&) { return true; }, [](const QDate&) { return false; });
  root.gen().bookLink().publish(
      BookLinkState{LinkStatus::linked, QStringLiteral("shop-1"), std::nullopt, false, false});
  // Longer than the 500 ms delay, so a prompt wrongly started by the link alone would have been
  // counted by now.
  QTest::qWait(700);
  EXPECT_EQ(opened, 2);
  SyncInfo synced;
  synced.status = SyncStatus::idle;
  synced.lastSynced = QDateTime::currentDateTime();
  root.gen().sync().publish(synced);
  // Checked right after publishing: the sync result starts the delay and does not open the prompt
  // itself.
  EXPECT_EQ(opened, 2);
  ASSERT_TRUE(waitFor([&] { return opened == 3; }));
}

TEST(Reopen, MakesEveryHolderNewAndShowsTheClosingText) {
  Root root(QSize(1280, 720));
  toHome(root);
  ASSERT_TRUE(fakeLoaded(root));
  BookGeneration* before = &root.gen();
  // A QPointer turns null when its object is destroyed, so the old holders can be tested after the
  // reopen without touching freed memory.
  QPointer<LedgerCubit> ledger(&before->ledger());
  QPointer<LocaleCubit> locale(&before->locale());
  QPointer<SyncCubit> sync(&before->sync());
  // With a sheet open, which goes with the tree.
  auto* sheetContent = plainPage(QStringLiteral("sheet"));
  Overlay::show(shell(root), sheetContent, Overlay::Placement::bottomSheet);
  bool ran = false;
  bool done = false;
  // The coroutine reads its captures through the lambda object, so the lambda has a name and lives
  // until the test ends, well after the task is done.
  auto body1 = [&]() -> QCoro::Task<> {
    co_await root.app->reopenBook(
        [&ran]() -> QCoro::Task<> {
          ran = true;
          co_return;
        },
        QStringLiteral("Book restored"), QStringLiteral("Restore failed"));
    done = true;
  };
  body1();
  // The call above returned at the first suspension, so the reopen is under way and its plain page
  // is on screen.
  EXPECT_TRUE(root.app->isReopening());
  EXPECT_NE(root.find<QWidget>("plainPage"), nullptr);
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(ledger.isNull());
  // The old locale holder is gone, yet the language is still chosen below, so the new holder gets
  // the choice from outside the generation.
  EXPECT_TRUE(locale.isNull());
  EXPECT_TRUE(sync.isNull());
  EXPECT_EQ(root.app->generationNumber(), 1);
  EXPECT_TRUE(openOverlays(&root.window()).isEmpty());
  // The language stays chosen; the gate goes through to a fresh home shell.
  EXPECT_TRUE(root.gen().locale().state().chosen);
  ASSERT_TRUE(waitFor([&] { return root.window().snack()->isVisible(); }));
  EXPECT_EQ(root.window().snack()->text(), "Book restored");

  // A failing action still reopens, with the failure text.
  done = false;
  auto body2 = [&]() -> QCoro::Task<> {
    co_await root.app->reopenBook(
        []() -> QCoro::Task<> {
          // The co_return after the throw is never reached but makes this lambda a coroutine. The
          // exception is then kept in the task and comes out where reopenBook awaits it, not at
          // the call.
          throw std::runtime_error("copy failed");
          co_return;
        },
        QStringLiteral("Book restored"), QStringLiteral("Restore failed"));
    done = true;
  };
  body2();
  ASSERT_TRUE(waitFor([&] { return done; }));
  // The number rises by one with each reopen, whether the action succeeded or failed.
  EXPECT_EQ(root.app->generationNumber(), 2);
  EXPECT_EQ(root.window().snack()->text(), "Restore failed");
  ASSERT_TRUE(fakeLoaded(root));
}

TEST(Reopen, TheClosedBooksIdsAreLetGoAndTheNewBookWorks) {
  Root root(QSize(1280, 720));
  toHome(root);
  // Builds a job that inserts n parties with new ids. The job owns copies of its count and prefix,
  // because it runs after this function has returned.
  auto addParties = [](int n, std::string prefix) {
    return [n, prefix](Connection& c) {
      for (int i = 0; i < n; ++i)
        c.execute("INSERT INTO parties (id, name, created_at, updated_at) VALUES (?, ?, 1, 1)",
                  {newId(), prefix + std::to_string(i)});
    };
  };
  test::wait(root.gen().database().transaction(addParties(400, "First book ")));
  ASSERT_TRUE(waitFor([&] { return root.gen().ledger().state().parties().size() == 400; }));
  // The pool is measured once the reports are ready too, so that the count covers the fully loaded
  // first book.
  ASSERT_TRUE(waitFor([&] { return root.gen().ledger().state().reportsReady(); }));
  const size_t withFirst = idPoolStats().texts;
  // Copied out now, since the database object goes away with its generation.
  const QString book = root.gen().database().path();
  bool done = false;
  // Named before the co_await: GCC 12 destroys a capturing lambda written inside one twice.
  std::function<QCoro::Task<>()> replace = [book, addParties]() -> QCoro::Task<> {
    // The new book is written to the same path, which is the one the next generation opens.
    QFile::remove(book);
    AppDatabase other(book);
    auto job = addParties(250, "Second book ");
    co_await other.transaction(std::move(job));
    // Closing is awaited before the action ends, so the rows are written and the file released
    // when the book is opened again.
    co_await other.close();
  };
  auto body = [&]() -> QCoro::Task<> {
    co_await root.app->reopenBook(replace, QStringLiteral("Book restored"), QStringLiteral("Restore failed"));
    done = true;
  };
  body();
  ASSERT_TRUE(waitFor([&] { return done; }));
  ASSERT_EQ(root.window().snack()->text(), "Book restored");
  // Taken after the reopen; a reference from before it would point to a destroyed ledger.
  LedgerCubit& ledger = root.gen().ledger();
  ASSERT_TRUE(waitFor([&] { return ledger.state().parties().size() == 250 && ledger.state().reportsReady(); }));
  // The first book's 400 parties are gone from the pool; only the second book's are there.
  EXPECT_LT(idPoolStats().texts, withFirst);
  // The new book's rows read and compare as before: look-ups, a write and its re-read.
  const Party first = ledger.state().parties().front();
  // Looks the party up by a fresh copy of its id text, so the match rests on the text and not on a
  // shared object. An unknown id gives null, which the wait for the added party relies on.
  EXPECT_EQ(ledger.state().party(std::optional<std::string>(first.id.str()))->name, first.name);
  const std::string added = test::wait(ledger.addParty(PartiesCompanion::insert("Third")));
  ASSERT_TRUE(waitFor([&] { return ledger.state().party(std::optional<std::string>(added)) != nullptr; }));
  EXPECT_EQ(ledger.state().parties().size(), 251u);
  // The new generation's gate signs in again; every tab of its home shell builds on the new book.
  toHome(root);
  ASSERT_TRUE(waitFor([&] { return shell(root) != nullptr; }));
  for (int tab = 0; tab < 5; ++tab) {
    shell(root)->setCurrentTab(tab);
    QCoreApplication::processEvents();
  }
}

TEST(ItemsSetup, UntickedItemsAreDeletedOnContinue) {
  Root root;
  root.gen().locale().choose(QStringLiteral("en"));
  // Started before the session is published, or the gate would go straight to the home shell and
  // skip the items page.
  root.gen().itemsSetup().start();
  Session s;
  s.shopId = QStringLiteral("shop-1");
  root.gen().auth().publish(AuthState{false, s});
  ASSERT_EQ(root.pageKey(), "gateItems");
  // Rows are named after the item's code and appear once the items have been read from the book.
  ASSERT_TRUE(waitFor([&] { return root.find<QWidget>("setupItemCC") != nullptr; }));
  auto* cont = root.find<QPushButton>("setupContinue");
  EXPECT_TRUE(cont->isEnabled());
  // Taken before anything is unticked, so the last check can show that there was more than one
  // item to delete.
  const size_t count = root.gen().shellModel().items().size();
  // Unticking every item disables Continue; ticking one enables it again.
  for (auto* box : root.find<QWidget>("ItemsSetup")->findChildren<QCheckBox*>()) box->setChecked(false);
  EXPECT_FALSE(cont->isEnabled());
  root.find<QWidget>("setupItemCC")->findChild<QCheckBox*>()->setChecked(true);
  EXPECT_TRUE(cont->isEnabled());
  QTest::mouseClick(cont, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return root.pageKey() == "home"; }));
  // The page can change before the deletions have been read back into the model, so the item count
  // has a wait of its own.
  ASSERT_TRUE(waitFor([&] { return root.gen().shellModel().items().size() == 1; }));
  EXPECT_EQ(root.gen().shellModel().items().front().code, "CC");
  EXPECT_GT(count, 1u);
}
