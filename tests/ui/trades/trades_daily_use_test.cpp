// The trades list and a party's page in daily use, through the real home shell at each layout:
// opening a stored purchase and starting one always opens something, an edit never stays behind,
// phone-sized windows bring the keypad to the front, and the list never scrolls sideways.
#include <gtest/gtest.h>

#include <QListView>
#include <QPointer>
#include <QScrollBar>

#include "../forms/forms_fixture.h"
#include "l10n/app_localizations.h"
#include "logic/period_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/controls/list_row.h"
#include "ui/home_shell.h"
#include "ui/keypad/keypad_entry_screen.h"
#include "ui/purchase/entry_header.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/purchase/purchase_flows.h"
#include "ui/purchase/purchase_panel.h"
#include "ui/screens/parties_screen.h"
#include "ui/screens/party_screen.h"
#include "ui/screens/trades_screen.h"

using namespace kestrava;
using namespace kestrava::screens;
using namespace kestrava::forms;
using namespace kestrava::testing;
using kestrava::trades::RowData;

namespace {

// Runs the home shell in a fresh FormsBook window for each layout and checks which purchase
// surface comes up. stock() writes one item, one party and one bill through the ledger, and the
// ids it returns are what the tests later compare drafts against. From there the tests switch
// tabs, press rows or send keys, then look at the visible widgets and at the purchase panel's
// state, where editDraft is non-null while a stored bill is being edited. Results may come some
// event turns later, so the lookup helpers search the window anew on each call and return null or
// -1 until there is something to find, which lets waitFor poll them.
struct StockedShop {
  std::string item, party, billId;
};

StockedShop stock(FormsBook& b) {
  // With the period on all, the bills dated on earlier days in the width test are not filtered out
  // of the list.
  b.gen().period().select(PeriodType::all);
  StockedShop s;
  s.item = b.addItem("Onion", "ഉള്ളി", std::string("ON"));
  s.party = b.addParty("Ravi");
  BillsInsert opt;
  opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(s.party));
  const DateTime day = forms::toDateTime(QDateTime(QDate::currentDate(), QTime(9, 0)));
  s.billId = test::wait(b.ledger().addBill(BillsCompanion::insert(TradeKind::purchase, day, opt),
                                           {TradesCompanion::insert(std::string(), s.item, 10, 2000)}, {}));
  // The write finishing is not enough: the tests read the book's state, so this waits until the
  // bill and its single line have arrived there. EXPECT is used because ASSERT cannot return from
  // a function that has a result.
  EXPECT_TRUE(waitFor([&] { return b.state().bill(s.billId) && b.state().linesOf(s.billId).size() == 1; }));
  return s;
}

HomeShell* homeShellOf(FormsBook& b) { return b.window()->findChild<HomeShell*>(); }

void toTab(FormsBook& b, int tab) {
  homeShellOf(b)->setCurrentTab(tab);
  // Handles the events the tab change has queued, so callers can check visibility straight after.
  QCoreApplication::processEvents();
}

// Gives -1 while the model has no such row, so callers wait for a result of 0 or more before they
// pass the index on.
int firstRowOfKind(const trades::RowModel* m, RowData::Kind kind) {
  for (int i = 0; i < m->rowCount(); ++i)
    if (m->at(i).kind == kind) return i;
  return -1;
}

// Keypads that exist but are hidden, or sit under a hidden parent, do not count; null means none
// is on screen.
KeypadEntryScreen* shownKeypad(FormsBook& b) {
  for (KeypadEntryScreen* k : b.window()->findChildren<KeypadEntryScreen*>())
    if (k->isVisible()) return k;
  return nullptr;
}

PartyScreen* shownPartyPage(FormsBook& b) {
  for (PartyScreen* p : b.window()->findChildren<PartyScreen*>())
    if (p->isVisible()) return p;
  return nullptr;
}

// Matches by object name, so other open overlays are passed over.
Overlay* purchaseSheet(FormsBook& b) {
  for (Overlay* o : openOverlays(b.window()))
    if (o->objectName() == QStringLiteral("purchaseSideSheet")) return o;
  return nullptr;
}

// A null overlay or one without a header gives an empty title, so a comparison fails instead of
// crashing.
QString sheetTitle(Overlay* o) {
  auto* h = o ? o->findChild<EntryHeader*>() : nullptr;
  return h ? h->title() : QString();
}

// Waits until the row is both created and visible before clicking. A failed ASSERT returns from
// this helper only, not from the test that called it.
void clickRow(FormsBook& b, const char* key) {
  QWidget* row = nullptr;
  ASSERT_TRUE(waitFor([&] { return (row = b.find<ListRow>(QString::fromLatin1(key))) && row->isVisible(); }));
  QTest::mouseClick(row, Qt::LeftButton);
}

// Where an edit is expected to appear: the panel beside the list, an overlay sheet, or the keypad
// on tab 0.
enum class Shows { panel, sheet, keypad };

// minimised closes the side panel before the edit starts, so the same 1280x720 window is expected
// to use the sheet instead.
struct Layout {
  QSize size;
  bool minimised;
  Shows shows;
  const char* name;
};

}  // namespace

TEST(EditEntryPoints, EditFromTheTradesListOpensTheBillAtEachLayout) {
  for (const Layout& l : {Layout{QSize(1280, 720), false, Shows::panel, "1280x720 panel"},
                          Layout{QSize(1280, 720), true, Shows::sheet, "1280x720 minimised"},
                          Layout{QSize(900, 700), false, Shows::sheet, "900x700"},
                          Layout{QSize(400, 800), false, Shows::keypad, "400x800"}}) {
    SCOPED_TRACE(l.name);
    FormsBook b(l.size);
    const StockedShop shop = stock(b);
    if (l.minimised) b.gen().purchasePanel().setOpen(false);
    auto* trades = b.window()->findChild<TradesScreen*>();
    ASSERT_NE(trades, nullptr);
    toTab(b, 1);
    ASSERT_TRUE(trades->isVisible());
    ASSERT_TRUE(waitFor([&] { return firstRowOfKind(trades->model(), RowData::bill) >= 0; }));
    trades->longPress(firstRowOfKind(trades->model(), RowData::bill));
    clickRow(b, "entryEdit");
    // The draft is set before any surface is examined, so the cases below share this one wait.
    ASSERT_TRUE(waitFor([&] { return b.gen().purchasePanel().state().editDraft != nullptr; }));
    PurchaseDraftCubit* edit = b.gen().purchasePanel().state().editDraft;
    EXPECT_EQ(edit->state().billId, std::optional<std::string>(shop.billId));

    switch (l.shows) {
      case Shows::panel: {
        // The panel beside the list shows the bill; nothing opens over it.
        PurchasePanel* panel = nullptr;
        for (PurchasePanel* p : trades->window()->findChildren<PurchasePanel*>())
          if (p->isVisible()) panel = p;
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(waitFor([&] { return panel->header()->title() == en().editPurchase(); }));
        // An absence cannot be waited for: checked at once, it would pass before a late sheet had
        // time to open.
        QTest::qWait(300);
        EXPECT_EQ(purchaseSheet(b), nullptr);
        break;
      }
      case Shows::sheet: {
        Overlay* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = purchaseSheet(b)) != nullptr; })) << "no purchase form opened";
        EXPECT_EQ(sheetTitle(sheet), en().editPurchase());
        auto* form = sheet->findChild<PurchaseEntry*>();
        ASSERT_NE(form, nullptr);
        // Compares pointers, not contents: the form must work on the very draft the panel's state
        // holds.
        EXPECT_EQ(form->draft(), edit);
        // Closing the sheet ends the edit: the next new purchase is a new bill.
        QPointer<Overlay> gone(sheet);
        // Escape goes to the widget with focus, as a real key press would, or to the sheet when
        // nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
        // The QPointer turns null if the sheet is deleted, so the wait ends whether it was
        // destroyed or only marked finished.
        ASSERT_TRUE(waitFor([&] { return !gone || gone->isFinished(); }));
        ASSERT_TRUE(waitFor([&] { return b.gen().purchasePanel().state().editDraft == nullptr; }));
        ASSERT_TRUE(b.closed());
        toTab(b, 2);
        QTest::keyClick(homeShellOf(b), Qt::Key_N, Qt::ControlModifier);
        Overlay* fresh = nullptr;
        ASSERT_TRUE(waitFor([&] { return (fresh = purchaseSheet(b)) != nullptr; }));
        EXPECT_EQ(sheetTitle(fresh), en().newPurchase());
        // A draft without a bill id stands for a new bill; a leftover edit would still carry the
        // stored id.
        EXPECT_FALSE(fresh->findChild<PurchaseEntry*>()->draft()->state().billId.has_value());
        break;
      }
      case Shows::keypad: {
        ASSERT_TRUE(waitFor([&] { return homeShellOf(b)->currentTab() == 0 && shownKeypad(b) != nullptr; }));
        // A second wait, because the keypad may be visible before it has switched to the edit's
        // draft.
        EXPECT_TRUE(waitFor(
            [&] { return shownKeypad(b)->draft()->state().billId == std::optional<std::string>(shop.billId); }));
        break;
      }
    }
  }
}

// Width alone does not decide the layout: 1000x600 is expected to use the keypad here, while the
// narrower but taller 900x700 gets the sheet in the test above.
TEST(EditEntryPoints, APartysPageGivesWayToTheKeypadOnPhoneSizedWindows) {
  for (const QSize size : {QSize(400, 800), QSize(1000, 600)}) {
    SCOPED_TRACE(size.width());
    FormsBook b(size);
    const StockedShop shop = stock(b);
    auto* parties = b.window()->findChild<PartiesScreen*>();
    ASSERT_NE(parties, nullptr);
    toTab(b, 3);

    // Purchase on the party's page: the keypad on a bill for that party, the page gone.
    QPointer<PartyScreen> page(openPartyPage(parties, b.gen(), shop.party));
    ASSERT_TRUE(waitFor([&] { return page && page->isVisible(); }));
    auto* purchase = page->findChild<QPushButton*>(QStringLiteral("partyPurchase"));
    ASSERT_NE(purchase, nullptr);
    QTest::mouseClick(purchase, Qt::LeftButton);
    // Looks for a visible page rather than a deleted one, so a page that is hidden but still alive
    // also counts as gone.
    ASSERT_TRUE(waitFor([&] { return shownPartyPage(b) == nullptr; })) << "the party page stayed on top";
    ASSERT_TRUE(waitFor([&] { return homeShellOf(b)->currentTab() == 0 && shownKeypad(b) != nullptr; }));
    // A new purchase lives in purchaseDraft, apart from editDraft, and must already carry the
    // party whose page it was started from.
    EXPECT_EQ(b.gen().purchaseDraft().state().partyId, std::optional<std::string>(shop.party));
    EXPECT_TRUE(openOverlays(b.window()).isEmpty());

    // A purchase line on the page: the keypad on the stored bill, the page gone.
    toTab(b, 3);
    page = openPartyPage(parties, b.gen(), shop.party);
    ASSERT_TRUE(
        waitFor([&] { return page && page->isVisible() && firstRowOfKind(page->model(), RowData::line) >= 0; }));
    // The tapped row is a line, not a bill, yet the draft must open on the bill that owns it.
    page->tap(firstRowOfKind(page->model(), RowData::line));
    ASSERT_TRUE(waitFor([&] { return shownPartyPage(b) == nullptr; })) << "the party page stayed on top";
    ASSERT_TRUE(waitFor([&] { return b.gen().purchasePanel().state().editDraft != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return homeShellOf(b)->currentTab() == 0 && shownKeypad(b) != nullptr; }));
    EXPECT_TRUE(
        waitFor([&] { return shownKeypad(b)->draft()->state().billId == std::optional<std::string>(shop.billId); }));
  }
}

TEST(TradesList, RowsTakeTheListsWidthFromTheFirstOpen) {
  for (const QSize size : {QSize(1280, 720), QSize(900, 700), QSize(1366, 768)}) {
    SCOPED_TRACE(size.width());
    FormsBook b(size);
    const StockedShop shop = stock(b);
    // Enough bills over several days for the vertical bar.
    for (int i = 0; i < 14; ++i) {
      BillsInsert opt;
      opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(shop.party));
      // Spreads the bills over today and the three days before: i = 5 gives yesterday at 08:05.
      const DateTime day = forms::toDateTime(QDateTime(QDate::currentDate().addDays(-(i % 4)), QTime(8, i)));
      test::wait(b.ledger().addBill(BillsCompanion::insert(TradeKind::purchase, day, opt),
                                    {TradesCompanion::insert(std::string(), shop.item, 100 + i, 123456)}, {}));
    }
    // The 14 bills added here and the one from stock().
    ASSERT_TRUE(waitFor([&] { return b.state().bills().size() == 15; }));
    auto* trades = b.window()->findChild<TradesScreen*>();
    ASSERT_NE(trades, nullptr);
    // The first visit of the tab since the start.
    toTab(b, 1);
    // More rows than bills, so the wait does not end on a list holding just one row for each of
    // the 15.
    ASSERT_TRUE(waitFor([&] { return trades->model()->rowCount() > 15; }));
    QCoreApplication::processEvents();
    QListView* list = trades->findChild<QListView*>(QStringLiteral("tradesList"));
    ASSERT_NE(list, nullptr);
    // The vertical bar takes its width from the viewport, so rows still laid out for the width
    // without it would stick out sideways.
    EXPECT_TRUE(waitFor([&] { return list->verticalScrollBar()->isVisible(); }));
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << "sideways bar on the first open";
    const int width = list->viewport()->width();
    for (int row = 0; row < trades->model()->rowCount(); ++row) {
      const QRect r = list->visualRect(trades->model()->index(row));
      // Stops at the first row without a rectangle or below the visible area; only rows on screen
      // are measured.
      if (!r.isValid() || r.top() > list->viewport()->height()) break;
      // QRect::right() is left + width - 1, so a row filling an 800 pixel viewport from 0 ends at
      // 799. The next check allows it to be up to 4 pixels narrower.
      EXPECT_LE(r.right(), width - 1) << "row " << row << " is wider than the list";
      EXPECT_GE(r.width(), width - 4) << "row " << row << " does not take the list's width";
    }
    // The window narrows and widens again: still no sideways bar.
    b.window()->resize(size.width() - 60, size.height());
    // Events run between the two resizes so the narrow size can be laid out, for example 1280 to
    // 1220 and back, rather than both merging into no change.
    QCoreApplication::processEvents();
    b.window()->resize(size);
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_LE(list->visualRect(trades->model()->index(1)).right(), list->viewport()->width() - 1);
    EXPECT_GE(list->visualRect(trades->model()->index(1)).width(), list->viewport()->width() - 4);
    saveShot(b.window(), QStringLiteral("trades_first_open_en_%1").arg(size.width()));
  }
}
