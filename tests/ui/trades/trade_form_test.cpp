// The trade form on a real book: a sale that empties the stock writes its loss in the same
// transaction, the over-stock question, choices that left the book, and edits of bills that
// were deleted meanwhile.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "../forms/forms_fixture.h"
#include "l10n/app_localizations.h"
#include "ui/forms/trade_form.h"

using namespace kestrava;
using namespace kestrava::forms;
using namespace kestrava::testing;

namespace {

void choose(ChoiceField* f, const std::string& id) {
  QComboBox* c = f->combo();
  for (int i = 0; i < c->count(); ++i)
    if (c->itemData(i).toString().toStdString() == id || (id.empty() && c->itemData(i).toString().isEmpty())) {
      c->setCurrentIndex(i);
      return;
    }
  ADD_FAILURE() << "no entry " << id;
}

std::string saleBill(FormsBook& b, const std::string& item, double kg, int64_t rate,
                     std::optional<std::string> party = std::nullopt) {
  BillsInsert opt;
  if (party) opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(*party));
  const auto bill = BillsCompanion::insert(TradeKind::sale, forms::toDateTime(fixedNow()), opt);
  const auto line = TradesCompanion::insert(std::string(), item, kg, rate);
  const std::string id = test::wait(b.ledger().addBill(bill, {line}, {}));
  EXPECT_TRUE(waitFor([&] { return b.state().bill(id) && b.state().linesOf(id).size() == 1; }));
  return id;
}

}  // namespace

TEST(TradeForm, SoldAllWritesTheBillAndItsLossTogether) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 25.5);
  auto* f = b.open<TradeForm>(showNewSale(b.window(), b.gen()));
  EXPECT_EQ(f->title(), QStringLiteral("New sale"));
  choose(f->itemField(), onion);
  EXPECT_EQ(f->stockLine()->text(), QStringLiteral("In stock: 25.5 kg"));
  b.type(QStringLiteral("quantity"), QStringLiteral("10"));
  b.type(QStringLiteral("rate"), QStringLiteral("40"));
  ASSERT_TRUE(f->soldAllSwitch()->isVisibleTo(f));
  f->soldAllSwitch()->setChecked(true);
  EXPECT_EQ(f->soldAllLine()->text(), QStringLiteral("15.5 kg left goes as weight loss"));
  b.shot(QStringLiteral("trade_form_sale_en_1280x720"));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  const auto bills = b.rows("SELECT * FROM bills WHERE deleted_at IS NULL");
  ASSERT_EQ(bills.size(), 1u);
  EXPECT_EQ(text(bills[0], "kind"), "sale");
  EXPECT_TRUE(isNull(bills[0], "party_id"));
  const auto lines = b.rows("SELECT * FROM trades WHERE deleted_at IS NULL");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(real(lines[0], "quantity"), 10);
  EXPECT_EQ(integer(lines[0], "rate"), 4000);
  // Walk-in: the whole total is paid into cash.
  const auto pays = b.rows("SELECT * FROM payments WHERE deleted_at IS NULL");
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(integer(pays[0], "amount"), 40000);
  EXPECT_EQ(text(pays[0], "account_id"), kCashAccount);
  const auto losses = b.rows("SELECT * FROM stock_losses WHERE deleted_at IS NULL");
  ASSERT_EQ(losses.size(), 1u);
  EXPECT_EQ(text(losses[0], "item_id"), onion);
  EXPECT_NEAR(real(losses[0], "kg"), 15.5, 1e-9);
  EXPECT_TRUE(waitFor([&] { return std::abs(b.state().inStock(onion, forms::toDateTime(fixedNow()))) < 1e-9; }));
}

TEST(TradeForm, OverStockRefusedWritesNothingAndHidesTheSwitch) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 25.5);
  auto* f = b.open<TradeForm>(showNewSale(b.window(), b.gen()));
  choose(f->itemField(), onion);
  b.type(QStringLiteral("quantity"), QStringLiteral("30"));
  b.type(QStringLiteral("rate"), QStringLiteral("10"));
  EXPECT_FALSE(f->soldAllSwitch()->isVisibleTo(f));
  b.clickSave();
  ASSERT_TRUE(b.answer(false));
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(b.count("bills"), 0);
  b.clickSave();
  ASSERT_TRUE(b.answer(true));
  ASSERT_TRUE(b.closed());
  EXPECT_EQ(b.count("bills"), 1);
}

TEST(TradeForm, ChoicesThatLeftTheBookShowEmptyWithRequired) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 5);
  const std::string ravi = b.addParty("Ravi");
  auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::sale, true, ravi));
  choose(f->itemField(), onion);
  b.type(QStringLiteral("quantity"), QStringLiteral("2"));
  b.type(QStringLiteral("rate"), QStringLiteral("10"));
  // Another device removes both while the form is open.
  EXPECT_TRUE(test::wait(b.ledger().deleteItem(onion)));
  EXPECT_TRUE(test::wait(b.ledger().deleteParty(ravi)));
  ASSERT_TRUE(waitFor([&] { return b.state().item(onion) == nullptr && b.state().party(ravi) == nullptr; }));
  b.clickSave();
  EXPECT_EQ(b.error(QStringLiteral("item")), QStringLiteral("Required"));
  EXPECT_EQ(b.error(QStringLiteral("party")), QStringLiteral("Required"));
  EXPECT_EQ(f->itemField()->combo()->currentIndex(), -1);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(b.count("bills"), 0);
}

TEST(TradeForm, EditOfABillDeletedMeanwhileSaysSoAndWritesNoBill) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 50);
  const std::string bill = saleBill(b, onion, 4, 2500);
  const Trade line = *b.state().linesOf(bill).front();
  auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::purchase, false, std::nullopt, line));
  EXPECT_EQ(f->title(), QStringLiteral("Edit entry"));
  EXPECT_EQ(f->kind(), TradeKind::sale);
  EXPECT_EQ(b.edit(QStringLiteral("quantity"))->text(), QStringLiteral("4"));
  b.type(QStringLiteral("quantity"), QStringLiteral("5"));
  test::wait(b.ledger().deleteBill(bill));
  ASSERT_TRUE(waitFor([&] { return b.state().bill(bill) == nullptr; }));
  b.clickSave();
  ASSERT_TRUE(b.closed());
  EXPECT_EQ(b.count("bills"), 0);
  EXPECT_EQ(b.rows("SELECT id FROM bills").size(), 1u);  // the deleted one only
  EXPECT_NE(b.find(QStringLiteral("entryGoneSnack")), nullptr);
}

TEST(TradeForm, EditRewritesTheLineAndCanTurnTheBillIntoAPurchase) {
  FormsBook b;
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 50);
  const std::string bill = saleBill(b, onion, 4, 2500);
  const Trade line = *b.state().linesOf(bill).front();
  auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::purchase, false, std::nullopt, line));
  EXPECT_FALSE(f->bagField()->isVisibleTo(f));
  QTest::mouseClick(b.find<QPushButton>(QStringLiteral("kindPurchase")), Qt::LeftButton);
  EXPECT_TRUE(f->bagField()->isVisibleTo(f));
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

TEST(TradeForm, Screenshots) {
  for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ml")}) {
    for (const QSize size : {QSize(1280, 720), QSize(400, 800)}) {
      FormsBook b(size, lang);
      const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 25.5);
      const std::string ravi = b.addParty("Ravi");
      auto* f = b.open<TradeForm>(showTradeForm(b.window(), b.gen(), TradeKind::sale, true, ravi));
      choose(f->itemField(), onion);
      b.type(QStringLiteral("quantity"), QStringLiteral("10"));
      b.type(QStringLiteral("rate"), QStringLiteral("40"));
      b.type(QStringLiteral("paid"), QStringLiteral("395"));
      b.shot(QStringLiteral("trade_form_%1_%2x%3").arg(lang).arg(size.width()).arg(size.height()));
    }
  }
}
