// The purchase form in the inline panel and the side sheet, driven by the keyboard on a real
// book: the whole keyboard path, Undo, the hosts' sizes and messages, and the failure paths.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/bag_rule_cubit.h"
#include "logic/line_rounding_cubit.h"
#include "purchase_fixture.h"
#include "ui/controls/amount_text.h"
#include "ui/purchase/code_box.h"
#include "ui/purchase/entry_footer.h"
#include "ui/purchase/line_editor.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

void ctrlN(Root& root) {
  HomeShell* s = shellOf(root);
  // The key starts at the focused widget, as from a real keyboard, or at the shell when nothing
  // has the focus.
  QWidget* target = focused() ? focused() : s;
  QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
}

using walk::type;

// A key to whatever has the keyboard focus, as a trader would press it.
void keyToFocus(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(focused(), k, m); }

// The message shown anywhere in the window (the side sheet keeps its own).
SnackBar* message(Root& root) {
  for (SnackBar* m : root.window().findChildren<SnackBar*>())
    if (!m->isWithdrawn() && m->isVisible()) return m;
  return nullptr;
}

// Empty when no message is shown, so a wait can compare the text without a null check.
QString messageText(Root& root) { return message(root) ? message(root)->text() : QString(); }

// The book is read through a second connection only once the app is done writing: without a busy
// timeout a reader's lock would refuse the app's commit.
// A button of the topmost open overlay (a closed one may linger until its deferred delete).
QPushButton* topButton(Root& root, const char* name) {
  const auto open = openOverlays(&root.window());
  // With a sheet and the question over it both open, the last overlay is the question, and its
  // buttons are the ones found.
  return open.isEmpty() ? nullptr : open.back()->findChild<QPushButton*>(QString::fromLatin1(name));
}

// The expected amount follows the bag rule and the line rounding the app is using, with no
// deduction, so the tests do not depend on a fixed figure. The rate is in paise: 3800 for ₹38.
Paise expectedLine(Root& root, double kg, Paise rate) {
  const double bag = defaultBagKg(kg, root.gen().bagRule().state());
  return amountOf(rate, root.gen().lineRounding().state(), netKg(kg, bag, 0));
}

// Keyboard only: new farmer, one coded line, Ctrl+Enter.
void keyboardPurchase(Root& root, const QString& farmer, const QString& codes) {
  // A failed ASSERT ends this helper but not the test that called it, so a caller has to check the
  // draft or the book itself before it builds on the line.
  ctrlN(root);
  ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "farmerField"; }));
  type(farmer);
  keyToFocus(Qt::Key_Return);
  // The id in the draft is not enough: the new farmer must also have come back in the ledger's
  // state, which shows that the party was taken into the book.
  ASSERT_TRUE(waitFor([&] {
    const auto& d = activeDraft(root.gen()).state();
    return d.partyId && root.gen().ledger().state().party(d.partyId);
  }));
  // The form moves the cursor on by itself. Typing before that would put the code into the name
  // field.
  ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "codeBox"; }));
  type(codes);
  // Return adds the line to the draft; saving is left to the caller.
  keyToFocus(Qt::Key_Return);
}

}  // namespace

TEST(PurchaseFlow, KeyboardOnlyPurchaseInThePanelAndUndo) {
  Root root(QSize(1280, 720));
  passGate(root);
  // The reader opens the file read-only and so cannot create it. It comes after passGate, which
  // has waited for the book to load.
  BookReader book(bookPath(root));
  // Counted beforehand, so that the check below is on a growth of one and the book need not start
  // without parties.
  const int64_t partiesBefore = book.count("SELECT count(*) FROM parties");

  keyboardPurchase(root, QStringLiteral("Ravi Kodur"), QStringLiteral("22.5 cc @38"));
  EXPECT_EQ(openOverlays(&root.window()).size(), 0) << "the panel fits: no side sheet";
  PurchaseDraftCubit& draft = root.gen().purchaseDraft();
  ASSERT_EQ(draft.state().lines.size(), 1u);
  // The draft keeps the weight and the rate as typed text, so these compare strings and not
  // numbers.
  EXPECT_EQ(draft.state().lines[0].kg, "22.5");
  EXPECT_EQ(draft.state().lines[0].rate, "38");
  EXPECT_EQ(draft.state().lines[0].itemId, itemId(root, "CC"));
  EXPECT_EQ(book.count("SELECT count(*) FROM parties WHERE name = 'Ravi Kodur'"), 1);
  EXPECT_EQ(book.count("SELECT count(*) FROM parties"), partiesBefore + 1);

  // 22.5 kg at 3800 paise is 85500 paise before the bag rule and the rounding are applied. The
  // same total is checked in the footer and in the payment.
  const Paise total = expectedLine(root, 22.5, 3800);
  PurchaseEntry* form = visibleForm(root);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->footer()->totalText()->amount(), total);
  keyToFocus(Qt::Key_Return, Qt::ControlModifier);
  // Waiting until no form is saving also keeps the reader's queries below from running in the
  // middle of the app's own write.
  ASSERT_TRUE(waitFor([&] { return liveBills(root) == 1; }));
  EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), 1);
  EXPECT_EQ(book.count("SELECT count(*) FROM trades t JOIN bills b ON b.id = t.bill_id WHERE t.deleted_at IS NULL"), 1);
  // count reads a whole number, which would cut 22.5 down to 22. Times ten, the half kilo stays
  // visible as 225.
  EXPECT_EQ(book.count("SELECT quantity * 10 FROM trades"), 225);
  EXPECT_EQ(book.count("SELECT rate FROM trades"), 3800);
  EXPECT_EQ(book.count("SELECT count(*) FROM payments WHERE deleted_at IS NULL"), 1);
  // Nothing was typed as paid, so the save is expected to record one payment of the full total.
  EXPECT_EQ(book.count("SELECT amount FROM payments"), total);
  // The comparison itself is the result: SQLite gives 1 when the bill belongs to the new farmer
  // and 0 when it does not.
  EXPECT_EQ(book.count("SELECT p.name = 'Ravi Kodur' FROM bills b JOIN parties p ON p.id = b.party_id"), 1);
  ASSERT_TRUE(waitFor([&] { return !messageText(root).isEmpty(); }));
  EXPECT_EQ(messageText(root), en().savedAmount(format::money(total)));
  EXPECT_TRUE(draft.state().lines.empty());
  // An empty draft and the cursor back in the farmer field make the form ready for the next bill
  // without the mouse.
  EXPECT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "farmerField"; }));

  // Undo within the second.
  SnackBar* m = message(root);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->actionButton(), nullptr);
  QTest::mouseClick(m->actionButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return liveBills(root) == 0; }));
  // Undo marks the bill instead of removing it: the row stays with deleted_at set, and only the
  // live count falls to 0.
  EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NOT NULL"), 1);
  EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), 0);
  // The lines come back into the draft as a step of its own, so it gets its own wait after the
  // bill has gone.
  ASSERT_TRUE(waitFor([&] { return draft.state().lines.size() == 1; }));
  EXPECT_EQ(draft.state().lines[0].kg, "22.5");
  saveShot(&root.window(), QStringLiteral("purchase_panel_after_undo_en_1280x720"));
}

TEST(PurchaseFlow, EnterTwiceOnANewNameAddsOneParty) {
  Root root(QSize(1280, 720));
  passGate(root);
  BookReader book(bookPath(root));
  ctrlN(root);
  ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "farmerField"; }));
  // The field is held so that both Returns reach it, even if the first one moves the focus
  // elsewhere.
  QWidget* field = focused();
  QTest::keyClicks(field, QStringLiteral("Suma"));
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return root.gen().purchaseDraft().state().partyId.has_value(); }));
  // This accepts one or more, so that a duplicate is reported by the exact count below and not as
  // a wait that ran out.
  ASSERT_TRUE(waitFor([&] { return book.count("SELECT count(*) FROM parties WHERE name = 'Suma'") >= 1; }));
  // A second one would follow at once.
  QTest::qWait(200);
  EXPECT_EQ(book.count("SELECT count(*) FROM parties WHERE name = 'Suma'"), 1);
}

TEST(PurchaseFlow, UndoIsWithdrawnOnceANewBillBegins) {
  Root root(QSize(1280, 720));
  passGate(root);
  BookReader book(bookPath(root));
  keyboardPurchase(root, QStringLiteral("Anil"), QStringLiteral("10 da @100"));
  keyToFocus(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return liveBills(root) == 1; }));
  EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), 1);
  ASSERT_TRUE(waitFor([&] { return message(root) && message(root)->actionButton(); }));
  // The pointer is kept because message() passes over withdrawn messages and would no longer find
  // this one after the next step.
  SnackBar* m = message(root);
  // The next bill starts within the second: Undo may no longer overwrite it.
  root.gen().purchaseDraft().addLine(itemId(root, "CC"), 4000);
  // Checked without a wait: adding the line must withdraw the message within the call, leaving no
  // moment in which Undo still works.
  EXPECT_TRUE(m->isWithdrawn());
  // Pressing the withdrawn message must do nothing. The wait after it gives a mistaken undo time
  // to reach the book before the bill and the new line are counted.
  m->press();
  QTest::qWait(100);
  EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), 1);
  EXPECT_EQ(root.gen().purchaseDraft().state().lines.size(), 1u);
}

namespace {

// Keeps the furthest x a widget was moved to, for as long as it lives.
class PanelMoves : public QObject {
 public:
  // The filter is a child of the widget and goes with it. The furthest place is in shared storage,
  // so the test can still read it after the panel is deleted.
  PanelMoves(QWidget* w, std::shared_ptr<int> furthest) : QObject(w), furthest_(std::move(furthest)) {
    w->installEventFilter(this);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    // A move event arrives after the widget has its new place, so x() is already the current
    // position. Returning false lets the widget handle the event as usual.
    if (e->type() == QEvent::Move) *furthest_ = std::max(*furthest_, static_cast<QWidget*>(o)->x());
    return false;
  }

 private:
  std::shared_ptr<int> furthest_;
};

}  // namespace

TEST(PurchaseFlow, SideSheetAt950) {
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    Root root(QSize(950, 720));
    passGate(root, QString::fromLatin1(lang));
    BookReader book(bookPath(root));
    ctrlN(root);
    // There is no wait here: the overlay has to be open when the key press returns, even though
    // its slide has only begun.
    ASSERT_EQ(openOverlays(&root.window()).size(), 1);
    Overlay* sheet = openOverlays(&root.window()).front();
    EXPECT_EQ(sheet->objectName(), "purchaseSideSheet");
    // The slide ends at the window's right edge.
    EXPECT_TRUE(waitFor([&] { return sheet->panel()->geometry().right() == root.window().width() - 1; }));
    EXPECT_EQ(sheet->panel()->width(), 440);
    // QRect counts its right edge inclusively: in a window 950 wide, a panel of 440 starts at x
    // 510 and ends at 949.
    EXPECT_EQ(sheet->panel()->geometry().right(), root.window().width() - 1);
    EXPECT_EQ(sheet->panel()->height(), root.window().height());
    ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "farmerField"; }));
    saveShot(&root.window(), QStringLiteral("purchase_side_sheet_empty_%1_950x720").arg(lang));

    // Its own message area: the saved message shows inside the sheet.
    type(QStringLiteral("Mini"));
    keyToFocus(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return root.gen().purchaseDraft().state().partyId.has_value(); }));
    ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "codeBox"; }));
    type(QStringLiteral("5 cc @40"));
    keyToFocus(Qt::Key_Return);
    keyToFocus(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return message(root) != nullptr; }));
    EXPECT_TRUE(sheet->isAncestorOf(message(root)));
    // The saved message stands for a finished write, so the book is read without waiting further.
    EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), 1);

    // Escape closes it, sliding back over 250 ms; so does a click on the dimmed part.
    const int shownX = sheet->panel()->x();
    // It slides out before it goes: every place the panel takes on the way is seen, however few
    // steps a busy machine leaves of the slide.
    auto furthest = std::make_shared<int>(shownX);
    // The panel owns the filter as its parent, so nothing deletes it here.
    new PanelMoves(sheet->panel(), furthest);
    keyToFocus(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).isEmpty(); }));
    // The furthest place began at shownX, so a strictly greater value takes at least one step to
    // the right. A sheet that simply vanished would leave it unchanged.
    EXPECT_GT(*furthest, shownX);
    ctrlN(root);
    ASSERT_EQ(openOverlays(&root.window()).size(), 1);
    // The point is in the overlay's coordinates and well left of the panel, so it lands on the
    // dimmed part.
    QTest::mouseClick(openOverlays(&root.window()).front(), Qt::LeftButton, {}, QPoint(40, 300));
    EXPECT_TRUE(waitFor([&] { return openOverlays(&root.window()).isEmpty(); }));
  }
}

TEST(PurchaseFlow, PanelWidthRuleAndOpenFlagAcrossARestart) {
  // The folder outlives the three app runs below, so each start finds the book and the preferences
  // left by the run before.
  QTemporaryDir dir;
  auto start = [&](QSize size) {
    KestravaApp::Options o;
    o.store = PreferencesStore::open(dir.filePath(QStringLiteral("prefs/preferences.json")));
    const QString path = dir.filePath(QStringLiteral("kestrava.sqlite"));
    o.database = std::make_unique<AppDatabase>(path);
    // The path is captured by value, because the app may call this after start has returned and
    // its local variable is gone.
    o.makeDatabase = [path] { return std::make_unique<AppDatabase>(path); };
    o.systemLanguage = QStringLiteral("en");
    auto app = std::make_unique<KestravaApp>(std::move(o));
    app->window().resize(size);
    app->window().show();
    return app;
  };
  {
    // The theme is set on the application object, which all three starts share, so once is enough.
    theme::buildTheme(*qApp);
    auto app = start(QSize(1280, 720));
    BookGeneration& gen = *app->generation();
    gen.ratesPrompt().markShown(forms::now());
    gen.locale().choose(QStringLiteral("en"));
    Session s;
    s.shopId = QStringLiteral("shop-1");
    gen.auth().publish(AuthState{false, s});
    // The summary builds again when the reports come from their thread.
    ASSERT_TRUE(waitFor([&] { return gen.ledger().state().loaded() && !gen.ledger().state().reportsPending(); }));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The panel's row: a screen's panel host, or the summary's own row beside its cards.
    PurchasePanel* panel = nullptr;
    // Other screens may hold a panel of their own, so the one on show is picked.
    for (auto* p : app->window().findChildren<PurchasePanel*>())
      if (p->isVisible()) panel = p;
    ASSERT_NE(panel, nullptr);
    QWidget* host = panel->parentWidget();
    // The width rule applies to the row that holds the panel, so the row is measured where there
    // is one.
    if (auto* row = host->findChild<QWidget*>(QStringLiteral("panelRow"))) host = row;
    const QMargins m = host->layout()->contentsMargins();
    const qreal layoutWidth = host->width() - m.left() - m.right();
    // For a layout width of 1184 the rule gives (1184 - 48) / 6 * 3 = 568, plus 24 = 592, the
    // figure checked below for cardWidthFor. The panel itself is 12 wider than its card.
    EXPECT_DOUBLE_EQ(panel->cardWidth(), (layoutWidth - 48) / 6 * 3 + 24);
    EXPECT_EQ(panel->width(), qRound(panel->cardWidth() + 12));
    EXPECT_EQ(PurchasePanelHost::cardWidthFor(1184), 592);
    QWidget* card = panel->findChild<QWidget*>(QStringLiteral("purchasePanelCard"));
    ASSERT_NE(card, nullptr);
    // A widget's width is in whole pixels while cardWidth can have a fraction, so one pixel of
    // difference is allowed.
    EXPECT_NEAR(card->width(), panel->cardWidth(), 1);
    // Minimize animates closed over 250 ms: the slide runs and the panel is still open when the
    // click returns, however fast or slow the machine then runs the slide.
    QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("minimizePanel")), Qt::LeftButton);
    bool sliding = false;
    // The slide is recognised by a running animation of 250 ms, so other animations in the panel
    // do not count.
    for (auto* a : panel->findChildren<QVariantAnimation*>())
      sliding = sliding || (a->state() == QAbstractAnimation::Running && a->duration() == 250);
    EXPECT_TRUE(sliding);
    EXPECT_GT(panel->openness(), 0.0);
    ASSERT_TRUE(waitFor([&] { return panel->width() == 0; }));
    EXPECT_FALSE(gen.purchasePanel().state().open);
    // The event loop runs briefly before the app goes, so that work queued by the change gets its
    // turn.
    QTest::qWait(50);
    // The app is gone before the next start opens the same files, so the new run has to read the
    // flag from what was stored.
    app.reset();
    QCoreApplication::processEvents();
  }
  {
    auto app = start(QSize(1280, 720));
    BookGeneration& gen = *app->generation();
    EXPECT_FALSE(gen.purchasePanel().state().open) << "purchasePanelOpen kept across the restart";
    // The flag is turned back on for the third start. With both false and true read back, neither
    // check can pass on a default alone.
    gen.purchasePanel().setOpen(true);
    QTest::qWait(50);
    app.reset();
    QCoreApplication::processEvents();
  }
  {
    auto app = start(QSize(1280, 720));
    EXPECT_TRUE(app->generation()->purchasePanel().state().open);
    app.reset();
    QCoreApplication::processEvents();
  }
}

TEST(PurchaseFlow, AFailingWriteKeepsTheDraftAndSaveWorksAgain) {
  Root root(QSize(1280, 720));
  passGate(root);
  BookReader book(bookPath(root));
  AppDatabase& db = root.gen().database();
  keyboardPurchase(root, QStringLiteral("Beena"), QStringLiteral("12 cc @30"));
  ASSERT_EQ(root.gen().purchaseDraft().state().lines.size(), 1u);
  // The trigger stands before Ctrl+Enter, so the save is refused by SQLite after the form has
  // accepted the entry.
  test::wait(
      db.customStatement("CREATE TRIGGER refuse_bills BEFORE INSERT ON bills BEGIN "
                         "SELECT RAISE(ABORT, 'disk refused'); END"));
  keyToFocus(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return messageText(root) == en().billSaveFailed(); }));
  PurchaseEntry* form = visibleForm(root);
  // A failed save has to end the saving state too; otherwise Save would stay disabled and the
  // trader could not try again.
  EXPECT_FALSE(form->saving());
  EXPECT_TRUE(form->footer()->saveButton()->isEnabled());
  EXPECT_EQ(root.gen().purchaseDraft().state().lines.size(), 1u);
  // Deleted rows are counted here as well, so 0 means that the refused save left no bill of any
  // kind.
  EXPECT_EQ(book.count("SELECT count(*) FROM bills"), 0);
  // The trigger must be gone before the click. The second save then uses the same draft, with
  // nothing typed again.
  test::wait(db.customStatement("DROP TRIGGER refuse_bills"));
  QTest::mouseClick(form->footer()->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return liveBills(root) == 1; }));
  EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), 1);
}

TEST(PurchaseFlow, AFailingNewPartyKeepsTheName) {
  Root root(QSize(1280, 720));
  passGate(root);
  AppDatabase& db = root.gen().database();
  // Return in the farmer field writes the party straight away, so the trigger is needed before the
  // name is typed.
  test::wait(
      db.customStatement("CREATE TRIGGER refuse_parties BEFORE INSERT ON parties BEGIN "
                         "SELECT RAISE(ABORT, 'disk refused'); END"));
  ctrlN(root);
  ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "farmerField"; }));
  type(QStringLiteral("Kumar"));
  keyToFocus(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return messageText(root) == en().partyAddFailed(); }));
  auto* field = in<QLineEdit>(visibleForm(root), "farmerField");
  EXPECT_EQ(field->text(), "Kumar");
  // The name stays in the field for another try, but no party may be set in the draft when none
  // was stored.
  EXPECT_FALSE(root.gen().purchaseDraft().state().partyId.has_value());
}

TEST(PurchaseFlow, SavingAnEditOfADeletedBillSaysSoAndEndsTheEdit) {
  for (const bool ml : {false, true}) {
    Root root(QSize(950, 720));
    passGate(root, ml ? QStringLiteral("ml") : QStringLiteral("en"));
    BookReader book(bookPath(root));
    LedgerCubit& ledger = root.gen().ledger();
    const std::string cc = itemId(root, "CC");
    TradesCompanion line;
    line.itemId = cc;
    line.quantity = 10.0;
    line.rate = int64_t{2500};
    line.bagKg = 0.0;
    line.deductionPct = 0.0;
    const std::string billId =
        test::wait(ledger.addBill(BillsCompanion::insert(TradeKind::purchase, DateTime::now(), {}), {line}, {}));
    ASSERT_TRUE(waitFor([&] { return ledger.state().bill(billId) != nullptr; }));
    // The bill is copied because the ledger's state drops it on deletion, and the edit has to
    // start from a value that stays valid.
    const Bill bill = *ledger.state().bill(billId);
    editPurchase(shellOf(root), root.gen(), bill, false);
    ASSERT_TRUE(waitFor([&] { return visibleForm(root) && visibleForm(root)->isVisible(); }));
    EXPECT_EQ(in<QLabel>(openOverlays(&root.window()).front(), "entryTitle")->text(),
              appLocalizations(ml).editPurchase());
    // The bill is deleted while its edit is open. The wait after it makes sure that the ledger
    // knows before the save is tried.
    test::wait(ledger.deleteBill(billId));
    ASSERT_TRUE(waitFor([&] { return ledger.state().bill(billId) == nullptr; }));
    PurchaseEntry* form = visibleForm(root);
    // The keyboard starts in the bill; Ctrl+Enter saves from there and from the title row's buttons.
    ASSERT_TRUE(focused() && form->isAncestorOf(focused())) << nameOf(focused());
    // The two languages also split the starting points: the en run saves from inside the bill, the
    // ml run from the sheet's close button.
    if (ml) in<QWidget>(openOverlays(&root.window()).front(), "closeSheet")->setFocus();
    QTest::keyClick(focused(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return messageText(root) == appLocalizations(ml).billDeletedNotSaved(); }));
    EXPECT_TRUE(waitFor([&] { return root.gen().purchasePanel().state().editDraft == nullptr; }));
    EXPECT_TRUE(waitFor([&] { return openOverlays(&root.window()).isEmpty(); }));
    EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), 0);
    // One row in total and none live: the save neither brought the deleted bill back nor wrote a
    // new one.
    EXPECT_EQ(book.count("SELECT count(*) FROM bills"), 1);
  }
}

TEST(PurchaseFlow, WhatIsTypedWhileSavingIsKept) {
  Root root(QSize(1280, 720));
  passGate(root);
  BookReader book(bookPath(root));
  keyboardPurchase(root, QStringLiteral("Leela"), QStringLiteral("8 cc @30"));
  // Holds the book's worker so the save waits behind it.
  auto gate = std::make_shared<std::atomic<bool>>(false);
  auto hold = [gate](Connection&) {
    while (!gate->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  auto held = root.gen().database().run(std::move(hold));
  PurchaseEntry* form = visibleForm(root);
  keyToFocus(Qt::Key_Return, Qt::ControlModifier);
  // Saving must be on as soon as the key press returns. The held worker keeps it on until the gate
  // opens, so the typing below surely falls within the save.
  ASSERT_TRUE(form->saving());
  EXPECT_FALSE(form->footer()->saveButton()->isEnabled());
  // The next bill is typed meanwhile: a line in the code box, a name in the party field.
  QTest::keyClicks(form->codeBox(), QStringLiteral("3 da @90"));
  QTest::keyClick(form->codeBox(), Qt::Key_Return);
  // Two lines: the one being saved, which stays in the draft until the save is over, and the one
  // just typed.
  ASSERT_EQ(root.gen().purchaseDraft().state().lines.size(), 2u);
  // Without this the worker would keep sleeping in its loop and the save could not finish.
  gate->store(true);
  ASSERT_TRUE(waitFor([&] { return liveBills(root) == 1; }));
  EXPECT_EQ(book.count("SELECT count(*) FROM bills WHERE deleted_at IS NULL"), 1);
  ASSERT_TRUE(waitFor([&] { return !form->saving(); }));
  // The bill takes only the line that was there when Ctrl+Enter was pressed; the later one must
  // not slip into it.
  EXPECT_EQ(book.count("SELECT count(*) FROM trades"), 1);
  const auto& lines = root.gen().purchaseDraft().state().lines;
  ASSERT_EQ(lines.size(), 1u);
  // The saved line has left the draft and the new one remains, so the draft is trimmed and not
  // emptied after a save.
  EXPECT_EQ(lines[0].itemId, itemId(root, "DA"));
  LineEditor* e = form->editorOf(lines[0].id);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kgField()->text(), "3");
  EXPECT_EQ(e->rateField()->text(), "90");
}

TEST(PurchaseFlow, WeightsBeyondTheKeypadLimitsAreRefused) {
  Root root(QSize(1280, 720));
  passGate(root);
  BookReader book(bookPath(root));
  PurchaseDraftCubit& draft = root.gen().purchaseDraft();
  // The line goes straight into the draft, without the code box. Its id is the key to its editor,
  // which the form may build only once events have run.
  const int64_t id = draft.addLine(itemId(root, "CC"), 3000);
  QCoreApplication::processEvents();
  PurchaseEntry* form = visibleForm(root);
  ASSERT_NE(form, nullptr);
  LineEditor* e = form->editorOf(id);
  ASSERT_NE(e, nullptr);
  auto* note = in<QLabel>(e, "lineKgNote");
  // A refused weight is named as the book forms name it: beyond the limit, letters in it (an
  // exponent or "inf" included), or else not a weight.
  using Says = QString (AppLocalizations::*)() const;
  // The message is a pointer to a member of AppLocalizations, null for accepted weights. The table
  // marks the limits: 99999.999 passes and 100000 does not, and three decimals pass where the four
  // of 12.3456 do not.
  struct Case {
    const char* kg;
    bool refused;
    Says says;
  } cases[] = {{"99999.999", false, nullptr},
               {"100000", true, &AppLocalizations::weightTooLarge},
               {"12.3456", true, &AppLocalizations::enterValidNumber},
               {"1e3", true, &AppLocalizations::digitsOnly},
               {"inf", true, &AppLocalizations::digitsOnly},
               {"1e400", true, &AppLocalizations::digitsOnly},
               {"0", true, &AppLocalizations::zeroWeightError},
               {"50", false, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kg);
    e->kgField()->setFocus();
    e->kgField()->clear();
    QTest::keyClicks(e->kgField(), QString::fromLatin1(c.kg));
    // The draft takes the text as typed, even when a save would refuse it; the check on the value
    // comes later.
    EXPECT_EQ(draft.state().lines[0].kg, c.kg);
    // Said only once a save was refused, never while typing.
    EXPECT_EQ(note->isVisible() && !note->text().isEmpty(), c.refused && form->showErrors());
    if (c.refused) {
      const QString says = (en().*c.says)();
      QTest::keyClick(e->kgField(), Qt::Key_Return, Qt::ControlModifier);
      // The wait gives a save that should have been refused time to reach the book before the
      // bills are counted.
      QTest::qWait(50);
      EXPECT_TRUE(form->showErrors());
      EXPECT_TRUE(note->isVisible() && note->text() == says) << note->text().toStdString();
      EXPECT_EQ(book.count("SELECT count(*) FROM bills"), 0);
    }
  }
}

TEST(PurchaseFlow, ClosingTheSheetOnAChangedEditAsksFirst) {
  Root root(QSize(950, 720));
  passGate(root);
  LedgerCubit& ledger = root.gen().ledger();
  const std::string billId = storedPurchase(root);
  ASSERT_FALSE(billId.empty());
  auto open = [&] {
    // Each opening reads the bill from the ledger again, so the second edit starts from the stored
    // values and not from the first one.
    editPurchase(shellOf(root), root.gen(), *ledger.state().bill(billId), false);
    return waitFor([&] { return openOverlays(&root.window()).size() == 1; });
  };
  auto dimClick = [&] { QTest::mouseClick(openOverlays(&root.window()).front(), Qt::LeftButton, {}, QPoint(40, 300)); };
  // Unchanged: closes at once.
  ASSERT_TRUE(open());
  dimClick();
  ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).isEmpty(); }));
  // Changed: asks; "Cancel" keeps the sheet, the drop button closes it and ends the edit.
  ASSERT_TRUE(open());
  PurchaseEntry* form = visibleForm(root);
  // The stored bill has one line, and in the edit it is found under id 0.
  LineEditor* e = form->editorOf(0);
  ASSERT_NE(e, nullptr);
  e->kgField()->selectAll();
  // Replacing the stored 10 with 11 is what makes the edit a changed one.
  QTest::keyClicks(e->kgField(), QStringLiteral("11"));
  dimClick();
  // Two overlays: the sheet stays open beneath the question until it is answered.
  ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).size() == 2; }));
  QTest::mouseClick(topButton(root, "confirmCancel"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).size() == 1; }));
  EXPECT_NE(root.gen().purchasePanel().state().editDraft, nullptr);
  dimClick();
  ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).size() == 2; }));
  QTest::mouseClick(topButton(root, "confirmOk"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return openOverlays(&root.window()).isEmpty(); }));
  EXPECT_EQ(root.gen().purchasePanel().state().editDraft, nullptr);
  // The book still has 10 kg, so dropping the edit did not write the 11.
  EXPECT_EQ(ledger.state().linesOf(billId).front()->quantity, 10.0);
}

TEST(PurchaseFlow, CtrlNOpensAMinimizedPanelWithTheCursorInTheFarmerField) {
  for (const int tab : {0, 1}) {
    SCOPED_TRACE(tab);
    Root root(QSize(1280, 720));
    passGate(root);
    root.gen().purchasePanel().setOpen(false);
    shellOf(root)->setCurrentTab(tab);
    // The slide takes 250 ms, so after 300 ms the panel is closed and Ctrl+N starts from a settled
    // state.
    QTest::qWait(300);
    // The focus is put on the shell, so the shortcut has to move it into the panel from outside.
    shellOf(root)->setFocus();
    ctrlN(root);
    EXPECT_TRUE(root.gen().purchasePanel().state().open);
    ASSERT_TRUE(waitFor([&] { return focused() && focused()->objectName() == "farmerField"; }));
    EXPECT_TRUE(openOverlays(&root.window()).isEmpty());
    PurchasePanel* panel = nullptr;
    for (auto* p : root.window().findChildren<PurchasePanel*>())
      if (p->isVisible()) panel = p;
    ASSERT_NE(panel, nullptr);
    // Fields on both tabs may carry the name farmerField, so this checks that the cursor is in the
    // panel on show.
    EXPECT_TRUE(panel->isAncestorOf(focused()));
    // The cursor may arrive while the panel is still sliding; the end of the slide is awaited
    // separately.
    ASSERT_TRUE(waitFor([&] { return panel->openness() == 1.0; }));
  }
}
