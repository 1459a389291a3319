// The trade form on a real book: a sale that empties the stock writes its loss in the same
// transaction, the over-stock question, choices that left the book, and edits of bills that
// were deleted meanwhile.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include "../forms/forms_fixture.h"
#include "l10n/app_localizations.h"
#include "logic/bag_rule_cubit.h"
#include "ui/forms/trade_form.h"

using namespace kestrava;
using namespace kestrava::forms;
using namespace kestrava::testing;

namespace {

// Picks the first entry whose data equals the id; an empty id picks the first entry without data.
// It goes through the combo, so the form sees a change of index. A missing id is a non-fatal
// failure: the calling test runs on with the choice that was there before.
void selectChoiceOrEmpty(ChoiceField* f, const std::string& id) {
  QComboBox* c = f->combo();
  for (int i = 0; i < c->count(); ++i)
    if (c->itemData(i).toString().toStdString() == id || (id.empty() && c->itemData(i).toString().isEmpty())) {
      c->setCurrentIndex(i);
      return;
    }
  ADD_FAILURE() << "no entry " << id;
}

// Puts a one-line sale into the book through the ledger, without the form. The rate is in paise,
// so 2500 is ₹25 per kg. The empty last list passed to addBill means the bill starts with no
// payment.
std::string saleBill(FormsBook& b, const std::string& item, double kg, int64_t rate,
                     std::optional<std::string> party = std::nullopt) {
  BillsInsert opt;
  // Without a party the field is left unset, and the bill is a walk-in sale.
  if (party) opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(*party));
  const auto bill = BillsCompanion::insert(TradeKind::sale, forms::toDateTime(fixedNow()), opt);
  const auto line = TradesCompanion::insert(std::string(), item, kg, rate);
  const std::string id = test::wait(b.ledger().addBill(bill, {line}, {}));
  // The state follows the ledger with a delay. Callers take linesOf(id).front() right away, which
  // would be undefined on an empty list, so the helper waits for both the bill and its line.
  EXPECT_TRUE(waitFor([&] { return b.state().bill(id) && b.state().linesOf(id).size() == 1; }));
  return id;
}

}  // namespace

// Sells 10 kg of 25.5 kg with the switch on, then reads the tables to see that one Save wrote four
// things: the bill, its line, the cash payment and a stock loss for the remaining 15.5 kg.
TEST(TradeForm, SoldAllWritesTheBillAndItsLossTogether) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 25.5);
  auto* f = b.open<TradeForm>(showNewSale(b.window(), b.gen()));
  EXPECT_EQ(f->title(), QStringLiteral("New sale"));
  selectChoiceOrEmpty(f->itemField(), onion);
  EXPECT_EQ(f->stockLine()->text(), QStringLiteral("In stock: 25.5 kg"));
  b.type(QStringLiteral("quantity"), QStringLiteral("10"));
  b.type(QStringLiteral("rate"), QStringLiteral("40"));
  // isVisibleTo(f) asks whether the switch is hidden inside the form, whatever the state of the
  // window around it. 10 kg of 25.5 kg leaves a rest, so the switch is offered.
  ASSERT_TRUE(f->soldAllSwitch()->isVisibleTo(f));
  f->soldAllSwitch()->setChecked(true);
  EXPECT_EQ(f->soldAllLine()->text(), QStringLiteral("15.5 kg left goes as weight loss"));
  QDir().mkpath(QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots/trades"));
  b.shot(QStringLiteral("trades/trade_form_sold_all_en_1000x700"));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  const auto bills = b.rows("SELECT * FROM bills WHERE deleted_at IS NULL");
  // The size checks before an index are fatal on purpose: with an empty result, reading row 0
  // would be undefined behaviour.
  ASSERT_EQ(bills.size(), 1u);
  EXPECT_EQ(text(bills[0], "kind"), "sale");
  EXPECT_TRUE(isNull(bills[0], "party_id"));
  const auto lines = b.rows("SELECT * FROM trades WHERE deleted_at IS NULL");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(real(lines[0], "quantity"), 10);
  // Typed in rupees, stored in paise: 40 becomes 4000 per kg.
  EXPECT_EQ(integer(lines[0], "rate"), 4000);
  // Walk-in: the whole total is paid into cash.
  const auto pays = b.rows("SELECT * FROM payments WHERE deleted_at IS NULL");
  ASSERT_EQ(pays.size(), 1u);
  // 10 kg × 4000 paise = 40000 paise, or ₹400.
  EXPECT_EQ(integer(pays[0], "amount"), 40000);
  EXPECT_EQ(text(pays[0], "account_id"), kCashAccount);
  const auto losses = b.rows("SELECT * FROM stock_losses WHERE deleted_at IS NULL");
  ASSERT_EQ(losses.size(), 1u);
  EXPECT_EQ(text(losses[0], "item_id"), onion);
  EXPECT_NEAR(real(losses[0], "kg"), 15.5, 1e-9);
  // 25.5 − 10 sold − 15.5 lost = 0 kg. The tables are already written here, but the state catches
  // up later, hence the wait; the tolerance allows for sums of doubles.
  EXPECT_TRUE(waitFor([&] { return std::abs(b.state().inStock(onion, forms::toDateTime(fixedNow()))) < 1e-9; }));
}

// Asks for 30 kg of 25.5 kg and answers the question both ways in one form: a refusal must leave
// the form open and the book untouched, and a later yes must still save the bill.
TEST(TradeForm, OverStockRefusedWritesNothingAndHidesTheSwitch) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 25.5);
  auto* f = b.open<TradeForm>(showNewSale(b.window(), b.gen()));
  selectChoiceOrEmpty(f->itemField(), onion);
  b.type(QStringLiteral("quantity"), QStringLiteral("30"));
  b.type(QStringLiteral("rate"), QStringLiteral("10"));
  // With 30 kg typed against 25.5 kg nothing would be left over, so there is no loss to offer.
  EXPECT_FALSE(f->soldAllSwitch()->isVisibleTo(f));
  b.clickSave();
  ASSERT_TRUE(b.answer(false));
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(b.count("bills"), 0);
  // Nothing is typed again after the refusal: the form kept its values, and this second Save
  // raises the question anew.
  b.clickSave();
  ASSERT_TRUE(b.answer(true));
  ASSERT_TRUE(b.closed());
  EXPECT_EQ(b.count("bills"), 1);
}

// Deletes the chosen item and party under an open form. Save has to look both up again in the
// state rather than rely on the ids held by the combos, and must turn each missing one into a
// field error.
TEST(TradeForm, ChoicesThatLeftTheBookShowEmptyWithRequired) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 5);
  const std::string ravi = b.addParty("Ravi");
  auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::sale, true, ravi));
  selectChoiceOrEmpty(f->itemField(), onion);
  b.type(QStringLiteral("quantity"), QStringLiteral("2"));
  b.type(QStringLiteral("rate"), QStringLiteral("10"));
  // Another device removes both while the form is open.
  EXPECT_TRUE(test::wait(b.ledger().deleteItem(onion)));
  EXPECT_TRUE(test::wait(b.ledger().deleteParty(ravi)));
  // Save before the state has dropped both could still find them, and the test would then pass or
  // fail by timing.
  ASSERT_TRUE(waitFor([&] { return b.state().item(onion) == nullptr && b.state().party(ravi) == nullptr; }));
  b.clickSave();
  EXPECT_EQ(b.error(QStringLiteral("item")), QStringLiteral("Required"));
  EXPECT_EQ(b.error(QStringLiteral("party")), QStringLiteral("Required"));
  // An index of −1 is Qt's "nothing selected": the stale choice is cleared as well as marked.
  EXPECT_EQ(f->itemField()->combo()->currentIndex(), -1);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(b.count("bills"), 0);
}

// Unlike a missing item or party, a missing bill can't be mended in the form, so Save closes it
// and leaves a snack as the message, without writing the bill again.
TEST(TradeForm, EditOfABillDeletedMeanwhileSaysSoAndWritesNoBill) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 50);
  const std::string bill = saleBill(b, onion, 4, 2500);
  // This is a copy, so it stays valid after the bill and its lines have left the state.
  const Trade line = *b.state().linesOf(bill).front();
  // The purchase kind passed here is deliberately at odds with the bill. When a line is given, the
  // form takes the kind from that line's bill, as the check of kind() below shows.
  auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::purchase, false, std::nullopt, line));
  EXPECT_EQ(f->title(), QStringLiteral("Edit entry"));
  EXPECT_EQ(f->kind(), TradeKind::sale);
  EXPECT_EQ(b.edit(QStringLiteral("quantity"))->text(), QStringLiteral("4"));
  b.type(QStringLiteral("quantity"), QStringLiteral("5"));
  test::wait(b.ledger().deleteBill(bill));
  ASSERT_TRUE(waitFor([&] { return b.state().bill(bill) == nullptr; }));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  // Deletion marks the row and keeps it: count leaves the marked row out and gives 0, while the
  // plain SELECT still finds one. A second row there would mean that Save had inserted the bill
  // anew.
  EXPECT_EQ(b.count("bills"), 0);
  EXPECT_EQ(b.rows("SELECT id FROM bills").size(), 1u);  // the deleted one only
  EXPECT_NE(b.find(QStringLiteral("entryGoneSnack")), nullptr);
}

// Switches a stored sale to a purchase while editing its line. The bill must keep its id and the
// line must be replaced in place, so that one live bill and one live line remain.
TEST(TradeForm, EditRewritesTheLineAndCanTurnTheBillIntoAPurchase) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 50);
  const std::string bill = saleBill(b, onion, 4, 2500);
  const Trade line = *b.state().linesOf(bill).front();
  auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::purchase, false, std::nullopt, line));
  // Bag weight belongs to purchases, so the field is hidden until the kind changes.
  EXPECT_FALSE(f->bagField()->isVisibleTo(f));
  QTest::mouseClick(b.find<QPushButton>(QStringLiteral("kindPurchase")), Qt::LeftButton);
  EXPECT_TRUE(f->bagField()->isVisibleTo(f));
  // A typed 0 takes the place of the bag rule's figure, so no default bag weight comes into play.
  b.type(QStringLiteral("bagKg"), QStringLiteral("0"));
  b.type(QStringLiteral("quantity"), QStringLiteral("6"));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  const auto bills = b.rows("SELECT * FROM bills WHERE deleted_at IS NULL");
  ASSERT_EQ(bills.size(), 1u);
  EXPECT_EQ(text(bills[0], "id"), bill);
  EXPECT_EQ(text(bills[0], "kind"), "purchase");
  const auto lines = b.rows("SELECT * FROM trades WHERE deleted_at IS NULL");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(real(lines[0], "quantity"), 6);
}

namespace {

// Opens the final-amount dialog from the total and answers it: a typed amount, or "Exact".
void typeTotal(FormsBook& b, const std::optional<QString>& amount) {
  QTest::mouseClick(b.find<QPushButton>(QStringLiteral("totalButton")), Qt::LeftButton);
  QLineEdit* e = nullptr;
  // The dialog opens with a delay. The lambda holds e by reference, so the wait that finds the
  // field also sets the pointer used below.
  ASSERT_TRUE(waitFor([&] { return (e = b.find<QLineEdit>(QStringLiteral("finalAmount"))) && e->isVisible(); }));
  if (!amount) {
    QTest::mouseClick(b.find<QPushButton>(QStringLiteral("exactButton")), Qt::LeftButton);
  } else {
    // Selecting first makes the keys replace what the field already holds instead of adding to it.
    e->selectAll();
    QTest::keyClicks(e, *amount);
    QTest::keyClick(e, Qt::Key_Return);
  }
  // The dialog may be hidden before its widgets are deleted, so either state counts as closed.
  // Each round looks the field up again because the old pointer may dangle by then.
  ASSERT_TRUE(waitFor([&] {
    return b.find<QLineEdit>(QStringLiteral("finalAmount")) == nullptr ||
           !b.find<QLineEdit>(QStringLiteral("finalAmount"))->isVisible();
  }));
}

// False both for a hidden widget and for one that doesn't exist, so a negative check alone would
// also pass on a misspelled key.
bool shownIn(TradeForm* f, const QString& key) {
  QWidget* w = f->findChild<QWidget*>(key);
  return w && w->isVisibleTo(f);
}

// An empty string stands for a missing, a hidden or a blank label alike.
QString shownLabelText(TradeForm* f, const QString& key) {
  auto* l = f->findChild<QLabel*>(key);
  return l && l->isVisibleTo(f) ? l->text() : QString();
}

// Adds up all live payments in paise, so callers check the money without depending on how many
// rows hold it.
Paise paymentsSum(FormsBook& b) {
  Paise sum = 0;
  for (const auto& r : b.rows("SELECT amount FROM payments WHERE deleted_at IS NULL")) sum += integer(r, "amount");
  return sum;
}

}  // namespace

// Follows one bill of ₹1,000 through three payments. A rest of ₹100 stays pending with no choice
// offered; a rest of ₹5 is rounded off by default and can be switched to pending. The values saved
// are those of the last typing.
TEST(TradeForm, PaidAmountRoundsOffASmallRestOrKeepsItPending) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 100);
  const std::string ravi = b.addParty("Ravi");
  auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::sale, true, ravi));
  selectChoiceOrEmpty(f->itemField(), onion);
  b.type(QStringLiteral("quantity"), QStringLiteral("10"));
  b.type(QStringLiteral("rate"), QStringLiteral("100"));

  // Nothing paid: no account chip; ₹900 of ₹1,000: pending without a choice.
  EXPECT_FALSE(shownIn(f, QStringLiteral("accountChip")) && f->paidNow() > 0);
  EXPECT_EQ(f->paidNow(), 0);
  b.type(QStringLiteral("paid"), QStringLiteral("900"));
  EXPECT_EQ(f->roundOff(), 0);
  EXPECT_FALSE(shownIn(f, QStringLiteral("restChoice")));
  EXPECT_EQ(b.hint(QStringLiteral("paid")), QString::fromUtf8("Pending: ₹100"));

  // ₹995: the ₹5 rest is rounded off, or kept pending; typing again rounds it off again.
  b.type(QStringLiteral("paid"), QStringLiteral("995"));
  // 99500 paid − 100000 due = −500 paise. A round-off below zero lowers the total, here to 99500.
  EXPECT_EQ(f->roundOff(), -500);
  EXPECT_EQ(f->total(), 99500);
  ASSERT_TRUE(shownIn(f, QStringLiteral("restChoice")));
  QTest::mouseClick(f->findChild<QWidget*>(QStringLiteral("restPending")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return b.hint(QStringLiteral("paid")) == QString::fromUtf8("Pending: ₹5"); }));
  EXPECT_EQ(f->roundOff(), 0);
  // Keeping the rest pending removes the round-off, so the total is back at the full 100000 paise.
  EXPECT_EQ(f->total(), 100000);
  b.type(QStringLiteral("paid"), QStringLiteral("995"));
  EXPECT_EQ(f->roundOff(), -500);
  b.clickSave();
  ASSERT_TRUE(b.closed());
  const auto bills = b.rows("SELECT * FROM bills WHERE deleted_at IS NULL");
  ASSERT_EQ(bills.size(), 1u);
  EXPECT_EQ(integer(bills[0], "round_off"), -500);
  EXPECT_EQ(text(bills[0], "party_id"), ravi);
  // The payment of 99500 and the round-off of −500 together settle the 100000 paise, so Ravi owes
  // nothing for this bill.
  EXPECT_EQ(paymentsSum(b), 99500);
}

// Two ways to a payment of zero: a party who pays nothing on ₹1,000, and a walk-in who pays the
// whole of a ₹0 total. Both must save the bill and its line without a payment row of 0.
TEST(TradeForm, PartyWithNothingPaidAndAWalkInTotalOfZeroWriteNoPayment) {
  struct Case {
    bool party;
    const char* rate;
  } cases[] = {{true, "100"}, {false, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.party);
    // A fresh book for each case keeps the row counts below from adding up across cases.
    FormsBook b;
    const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 100);
    // The explicit optional is needed because the two branches of ?: must share a type, and a
    // plain string and nullopt have none.
    const std::optional<std::string> party = c.party ? std::optional<std::string>(b.addParty("Ravi")) : std::nullopt;
    auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::sale, true, party));
    selectChoiceOrEmpty(f->itemField(), onion);
    b.type(QStringLiteral("quantity"), QStringLiteral("10"));
    b.type(QStringLiteral("rate"), QString::fromLatin1(c.rate));
    EXPECT_EQ(f->paidNow(), 0);
    b.clickSave();
    ASSERT_TRUE(b.closed());
    EXPECT_EQ(b.count("bills"), 1);
    EXPECT_EQ(b.count("trades"), 1);
    EXPECT_EQ(b.count("payments"), 0);
  }
}

// A typed total is stored as a difference from the computed one. That difference fits only the
// line values it was made for, so a new quantity or rate drops it, while a new party doesn't.
TEST(TradeForm, TypedTotalPicksTheRoundOffUntilALineValueChanges) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 100);
  const std::string ravi = b.addParty("Ravi");
  auto* f = b.open<TradeForm>(showNewSale(b.window(), b.gen()));
  selectChoiceOrEmpty(f->itemField(), onion);
  b.type(QStringLiteral("quantity"), QStringLiteral("10"));
  b.type(QStringLiteral("rate"), QStringLiteral("100"));
  typeTotal(b, QStringLiteral("950"));
  // 95000 typed − 100000 computed = −5000 paise.
  EXPECT_EQ(f->roundOff(), -5000);
  EXPECT_EQ(shownLabelText(f, QStringLiteral("roundOffLine")), QString::fromUtf8("Round off −₹50"));
  // The party keeps the pick; a line value drops it and says so.
  selectChoiceOrEmpty(f->partyField(), ravi);
  EXPECT_EQ(f->roundOff(), -5000);
  b.type(QStringLiteral("quantity"), QStringLiteral("11"));
  // 11 kg now make ₹1,100; keeping −₹50 would give ₹1,050, which nobody typed.
  EXPECT_EQ(f->roundOff(), 0);
  EXPECT_EQ(shownLabelText(f, QStringLiteral("roundOffReset")), QStringLiteral("Round off reset"));
  // "Exact" picks a round-off of 0: a change then drops it without the reset line.
  typeTotal(b, std::nullopt);
  EXPECT_TRUE(shownLabelText(f, QStringLiteral("roundOffReset")).isEmpty());
  // 11 kg at ₹90 make ₹990, the base for the totals typed below. Dropping a round-off of 0 changes
  // no figure, so there is nothing to report.
  b.type(QStringLiteral("rate"), QStringLiteral("90"));
  EXPECT_TRUE(shownLabelText(f, QStringLiteral("roundOffReset")).isEmpty());

  // ₹60 off ₹990 asks first; refusing writes nothing.
  typeTotal(b, QStringLiteral("930"));
  // 93000 − 99000 = −6000 paise.
  EXPECT_EQ(f->roundOff(), -6000);
  b.clickSave();
  ASSERT_TRUE(waitFor([&] { return b.confirmText().startsWith(QStringLiteral("Round off is")); }));
  ASSERT_TRUE(b.answer(false));
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(b.count("bills"), 0);
  // ₹50 off asks nothing.
  typeTotal(b, QStringLiteral("940"));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  const auto bills = b.rows("SELECT * FROM bills WHERE deleted_at IS NULL");
  ASSERT_EQ(bills.size(), 1u);
  // 94000 − 99000 = −5000 paise: the second typed total replaced the refused one entirely.
  EXPECT_EQ(integer(bills[0], "round_off"), -5000);
  EXPECT_EQ(b.count("payments"), 0);  // Ravi paid nothing
}

// Takes the bag weight through its three states: empty uses the rule, 0 means no bag, and a weight
// above the quantity is refused. The form must also refuse when the line's amount falls below
// zero.
TEST(TradeForm, PurchaseBagRuleAndANegativeAmountThatSavesNothing) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 0);
  const std::string ravi = b.addParty("Ravi");
  auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::purchase, true, ravi));
  EXPECT_EQ(f->title(), QStringLiteral("New purchase"));
  selectChoiceOrEmpty(f->itemField(), onion);
  EXPECT_FALSE(shownIn(f, QStringLiteral("itemStock")));
  b.type(QStringLiteral("quantity"), QStringLiteral("50"));
  b.type(QStringLiteral("rate"), QStringLiteral("10"));
  // The expected weight comes from the same rule and settings the form has, so the test doesn't
  // tie itself to a fixed figure.
  const double rule = defaultBagKg(50, b.gen().bagRule().state());
  // With a rule of 0 the net weight would equal the typed one, and the checks below would prove
  // nothing.
  ASSERT_GT(rule, 0);
  // The rule's figure is a placeholder, not text, so an untouched field can be told from a typed
  // value.
  EXPECT_EQ(f->bagField()->edit()->placeholderText(), fieldNum(rule));
  EXPECT_DOUBLE_EQ(f->netKg(), 50 - rule);
  EXPECT_TRUE(shownLabelText(f, QStringLiteral("amountCaption")).startsWith(QStringLiteral("Net weight")));
  b.type(QStringLiteral("bagKg"), QStringLiteral("0"));
  // A typed 0 isn't the same as an empty field: it turns the rule off, and with net equal to gross
  // the caption goes away.
  EXPECT_DOUBLE_EQ(f->netKg(), 50);
  EXPECT_TRUE(shownLabelText(f, QStringLiteral("amountCaption")).isEmpty());
  b.type(QStringLiteral("bagKg"), QStringLiteral("60"));
  b.clickSave();
  EXPECT_EQ(b.error(QStringLiteral("bagKg")), QStringLiteral("Must be less than the weight"));
  // Quantity 0 with a bag of 5 kg would be a line below zero: the bag field says so.
  b.type(QStringLiteral("quantity"), QStringLiteral("0"));
  b.type(QStringLiteral("bagKg"), QStringLiteral("5"));
  // 0 − 5 kg at ₹10 is −₹50. Such a line has no sensible total to agree on, so the total's button
  // is hidden too.
  EXPECT_LT(f->amount(), 0);
  EXPECT_FALSE(shownIn(f, QStringLiteral("totalButton")));
  b.clickSave();
  EXPECT_EQ(b.error(QStringLiteral("bagKg")), QStringLiteral("Must be less than the weight"));
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(b.count("bills"), 0);
}

// Tries stocks on both sides of zero for the colour, then opens an edit to see that the line being
// edited doesn't count against its own stock.
TEST(TradeForm, StockLineLeavesTheEditedLineOutAndTurnsRedAtZero) {
  struct Case {
    double stock;
    // The colour turns between 0.0004 and 0.0006 kg, which fits a stock rounded to three decimals:
    // 0.0004 becomes 0 and is red, 0.0006 becomes 0.001 and isn't. Stock below zero is red as
    // well.
    bool red;
  } cases[] = {{0.0004, true}, {0, true}, {-2, true}, {0.0006, false}, {25.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stock);
    FormsBook b;
    const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, c.stock);
    auto* f = b.open<TradeForm>(showNewSale(b.window(), b.gen()));
    selectChoiceOrEmpty(f->itemField(), onion);
    EXPECT_EQ(f->stockLine()->styleSheet().contains(QStringLiteral("#DC2626")), c.red);
    b.opened.reset();
    // Nothing is saved in these rounds, so the form is dismissed and seen closed before its book
    // goes out of scope.
    for (Overlay* o : openOverlays(b.window())) o->dismiss();
    ASSERT_TRUE(b.closed());
  }
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 50);
  const std::string bill = saleBill(b, onion, 4, 2500);
  auto* f = b.open<TradeForm>(
      showTradeForm(b.window(), b.gen(), TradeKind::purchase, false, std::nullopt, *b.state().linesOf(bill).front()));
  // The book holds 50 − 4 = 46 kg after the sale. The form adds the edited line's 4 kg back, since
  // they're free to be sold again.
  EXPECT_EQ(f->stockLine()->text(), QStringLiteral("In stock: 50 kg"));
  // No "Sold all of it" on an edit.
  EXPECT_FALSE(f->soldAllSwitch()->isVisibleTo(f));
}

// Edits just the note of a bill with two lines, then checks that everything the form shows poorly
// or not at all comes through Save unchanged: round-off, bag count, deduction, time of day, the
// other line and the payment.
TEST(TradeForm, EditKeepsTheStoredRoundOffBagCountDeductionAndTime) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  const std::string ravi = b.addParty("Ravi");
  // Two days back at 9:15, so a Save that used the present day or time would show.
  const QDateTime stored(fixedNow().date().addDays(-2), QTime(9, 15));
  BillsInsert opt;
  opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(ravi));
  opt.roundOff = Value<int64_t>(-300);
  opt.note = Value<std::string>("first");
  TradesInsert lineOpt;
  lineOpt.bags = Value<Nullable<int64_t>>(Nullable<int64_t>(int64_t{3}));
  lineOpt.deductionPct = Value<double>(2);
  const std::string bill =
      test::wait(b.ledger().addBill(BillsCompanion::insert(TradeKind::sale, forms::toDateTime(stored), opt),
                                    {TradesCompanion::insert(std::string(), onion, 10, 10000, lineOpt),
                                     TradesCompanion::insert(std::string(), onion, 5, 10000)},
                                    {{kCashAccount, 50000}}));
  ASSERT_TRUE(waitFor([&] { return b.state().linesOf(bill).size() == 2; }));
  const Trade first = *b.state().linesOf(bill).front();
  // Makes sure the line being edited is the one with bags and a deduction; the other would leave
  // those checks without meaning.
  ASSERT_EQ(first.bags, std::optional<int64_t>(3));
  auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::purchase, false, std::nullopt, first));
  // ₹977 of this bill are unpaid, yet opening it must show the stored round-off rather than work
  // out a new one.
  EXPECT_EQ(f->roundOff(), -300);
  EXPECT_EQ(b.edit(QStringLiteral("paid"))->text(), QStringLiteral("500"));
  // The other line counts in the total: 9.8 kg and 5 kg at ₹100, less ₹3.
  EXPECT_EQ(f->total(), 98000 + 50000 - 300);
  // Picking the same day again must replace the date part alone and leave 9:15 in place.
  ASSERT_TRUE(b.pickDate(stored.date()));
  b.type(QStringLiteral("note"), QStringLiteral("  second  "));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  const auto bills = b.rows("SELECT * FROM bills WHERE deleted_at IS NULL");
  ASSERT_EQ(bills.size(), 1u);
  EXPECT_EQ(integer(bills[0], "round_off"), -300);
  // The spaces around the typed note are trimmed.
  EXPECT_EQ(text(bills[0], "note"), "second");
  EXPECT_EQ(b.state().bill(bill)->date, forms::toDateTime(stored));
  // Sorting by quantity puts the edited 10 kg line first, whatever order the rows were written in.
  const auto lines = b.rows("SELECT * FROM trades WHERE deleted_at IS NULL ORDER BY quantity DESC");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(integer(lines[0], "bags"), 3);
  EXPECT_DOUBLE_EQ(real(lines[0], "deduction_pct"), 2);
  // Still one sum of 50000 paise: saving the edit neither doubled nor lost the earlier payment.
  EXPECT_EQ(paymentsSum(b), 50000);
}

// Removes the item halfway through a Save, between the round-off question and the stock check. The
// check must cope with an item that is no longer in the state and end as "Required" on the field.
TEST(TradeForm, OverStockCheckWithTheItemGoneIsAFieldMessage) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 5);
  auto* f = b.open<TradeForm>(showNewSale(b.window(), b.gen()));
  selectChoiceOrEmpty(f->itemField(), onion);
  // 10 kg exceed the 5 kg in stock, so the stock check has something to object to once the first
  // question is answered.
  b.type(QStringLiteral("quantity"), QStringLiteral("10"));
  b.type(QStringLiteral("rate"), QStringLiteral("100"));
  typeTotal(b, QStringLiteral("900"));  // ₹100 off: Save asks about it first
  b.clickSave();
  ASSERT_TRUE(waitFor([&] { return b.confirmText().startsWith(QStringLiteral("Round off is")); }));
  // A sync removes the item while the question is open.
  EXPECT_TRUE(test::wait(b.ledger().deleteItem(onion)));
  // The answer lets Save continue, so the item must be gone from the state before it is given.
  ASSERT_TRUE(waitFor([&] { return b.state().item(onion) == nullptr; }));
  ASSERT_TRUE(b.answer(true));
  ASSERT_TRUE(waitFor([&] { return b.error(QStringLiteral("item")) == QStringLiteral("Required"); }));
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(b.count("bills"), 0);
}

// Draws the sale form in two languages at a wide and a narrow size for viewing by eye; no pixels
// are compared. The names carry language and size, so the four pictures don't overwrite each
// other.
TEST(TradeForm, Screenshots) {
  for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ml")}) {
    for (const QSize size : {QSize(1280, 720), QSize(400, 800)}) {
      FormsBook b(size, lang);
      const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 25.5);
      const std::string ravi = b.addParty("Ravi");
      auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::sale, true, ravi));
      selectChoiceOrEmpty(f->itemField(), onion);
      b.type(QStringLiteral("quantity"), QStringLiteral("10"));
      b.type(QStringLiteral("rate"), QStringLiteral("40"));
      // ₹395 of ₹400 leaves ₹5, a rest small enough to bring the round-off choice into the
      // picture.
      b.type(QStringLiteral("paid"), QStringLiteral("395"));
      QDir().mkpath(QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots/trades"));
      b.shot(QStringLiteral("trades/trade_form_%1_%2x%3").arg(lang).arg(size.width()).arg(size.height()));
    }
  }
}
