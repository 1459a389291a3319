// Every book form and small sheet in its largest state (messages shown, every optional row on)
// fits the window at 1280x720 and at the smallest window the program allows, in both languages:
// Cancel and Save lie whole inside the window and the sheet, and any scroll bar has the theme's
// look. Pictures: <build>/screenshots/sheets/*.png.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include "forms/forms_fixture.h"
#include "l10n/app_localizations.h"
#include "sheet_checks.h"
#include "ui/forms/expense_form.h"
#include "ui/forms/form_field.h"
#include "ui/forms/payment_form.h"
#include "ui/forms/stock_loss_form.h"
#include "ui/forms/trade_form.h"
#include "ui/forms/transfer_form.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/settings/accounts_section.h"

using namespace kestrava;
using namespace kestrava::forms;
using namespace kestrava::testing;

namespace {

// Ids that seedSheets hands to the open and fill functions, which look the records up in the
// book's state when they need them. purchaseLine is the id of the bill's one line, not of the
// bill.
struct Seeded {
  std::string ravi, onion, purchaseLine;
};

Seeded seedSheets(FormsBook& b) {
  Seeded k;
  k.ravi = b.addParty("Ravi Kumar, Kalamassery market", -20000);
  b.addBank("State Bank of India");
  b.addBank("Co-operative Bank");
  k.onion = b.addItem("Small onion", "ചെറിയ ഉള്ളി", std::string("SO"), 40);
  BillsInsert opt;
  opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(k.ravi));
  const auto bill = BillsCompanion::insert(TradeKind::purchase, forms::toDateTime(fixedNow()), opt);
  const std::string id =
      test::wait(b.ledger().addBill(bill, {TradesCompanion::insert(std::string(), k.onion, 12.5, 3000)}, {}));
  // The state may take the new bill in a little later than addBill answers. The next line takes
  // front() of the bill's lines, which needs a list that is not empty.
  EXPECT_TRUE(waitFor([&] { return b.state().bill(id) && b.state().linesOf(id).size() == 1; }));
  k.purchaseLine = b.state().linesOf(id).front()->id.str();
  return k;
}

// Picks the entry by the id in its item data, not by its text, so it works the same in both
// languages. An id that is not in the list fails the test and leaves the choice as it was.
void selectChoice(ChoiceField* f, const std::string& id) {
  QComboBox* c = f->combo();
  for (int i = 0; i < c->count(); ++i)
    if (c->itemData(i).toString().toStdString() == id) {
      c->setCurrentIndex(i);
      return;
    }
  ADD_FAILURE() << "no entry " << id;
}

// One sheet: how to open it, how to bring out its rows and messages, and its two buttons.
struct SheetCase {
  // Becomes part of the test name and of the picture's file name, so it must be unique and hold
  // only letters, digits and underscores.
  const char* name;
  std::function<QCoro::Task<>(FormsBook&, const Seeded&)> open;
  // Runs once the first of the buttons is visible, so it may look up the sheet's fields at once.
  std::function<void(FormsBook&, const Seeded&)> fill;
  QStringList buttons;
};

// The order counts: the test takes the front button as the sign that the sheet is up.
const QStringList kFormButtons{QStringLiteral("formCancel"), QStringLiteral("formSave")};

// Awaiting the sheet here drops any answer it gives, which leaves the plain Task<> that
// SheetCase::open returns.
QCoro::Task<> paidWith(FormsBook& b) { co_await showPaidWith(b.window(), b.ledger(), 100000, {}); }
QCoro::Task<> accountName(FormsBook& b) {
  co_await settings::askAccountName(b.window(), l10nOf(b.window()).addBankAccount(), b.state().openAccounts());
}

// Save with every field wrong or empty, so that each message line shows.
void saveWith(FormsBook& b, std::initializer_list<std::pair<const char*, const char*>> typed) {
  // An empty list types nothing, so the save alone has to bring the messages out, as in the
  // expense case.
  for (const auto& [key, text] : typed) b.type(QString::fromLatin1(key), QString::fromUtf8(text));
  b.clickSave();
}

// Built afresh on each call. A SheetAt holds only an index into this list, so every call must give
// the same cases in the same order.
std::vector<SheetCase> sheetCases() {
  return {
      {"newSale", [](FormsBook& b, const Seeded&) { return showNewSale(b.window(), b.gen()); },
       [](FormsBook& b, const Seeded& k) {
         b.clickSave();  // item, quantity and rate say "Required"
         // Filled in after the refused save, and the rate is left untyped. The switch below may be
         // null, so it is turned on only when the form has one.
         selectChoice(b.find<TradeForm>(QStringLiteral("TradeForm"))->itemField(), k.onion);
         b.type(QStringLiteral("quantity"), QStringLiteral("50"));
         b.type(QStringLiteral("paid"), QStringLiteral("10"));
         if (auto* all = b.find<TradeForm>(QStringLiteral("TradeForm"))->soldAllSwitch()) all->setChecked(true);
       },
       kFormButtons},
      {"purchaseEdit",
       [](FormsBook& b, const Seeded& k) {
         // The line is dereferenced unchecked; seedSheets has waited for it to be in the state.
         return showTradeForm(b.window(), b.gen(), TradeKind::purchase, false, std::nullopt,
                              *b.state().trade(k.purchaseLine));
       },
       [](FormsBook& b, const Seeded&) {
         saveWith(b, {{"quantity", "x"}, {"rate", ""}, {"paid", "-1"}});
       },
       kFormButtons},
      {"partyTrade",
       [](FormsBook& b, const Seeded& k) { return showTradeForm(b.window(), b.gen(), TradeKind::sale, true, k.ravi); },
       [](FormsBook& b, const Seeded&) {
         saveWith(b, {{"paid", "-1"}});
       },
       kFormButtons},
      {"payment",
       [](FormsBook& b, const Seeded& k) {
         // Repeats the -20000 that seedSheets gave the party; change the two together.
         return showPaymentForm(b.window(), b.gen(), *b.state().party(k.ravi), -20000);
       },
       [](FormsBook& b, const Seeded&) {
         saveWith(b, {{"amount", "0"}});
       },
       kFormButtons},
      {"expense", [](FormsBook& b, const Seeded&) { return showExpenseForm(b.window(), b.gen()); },
       [](FormsBook& b, const Seeded&) { saveWith(b, {}); }, kFormButtons},
      {"transfer", [](FormsBook& b, const Seeded&) { return showTransferForm(b.window(), b.gen()); },
       [](FormsBook& b, const Seeded&) {
         // A general number parser reads 1e3 as 1000; here it stands as a wrong amount.
         saveWith(b, {{"amount", "1e3"}});
       },
       kFormButtons},
      {"stockCount",
       [](FormsBook& b, const Seeded& k) { return showStockLossForm(b.window(), b.gen(), *b.state().item(k.onion)); },
       [](FormsBook& b, const Seeded&) {
         saveWith(b, {{"lossKg", "120"}});
       },
       kFormButtons},
      {"accountName",
       [](FormsBook& b, const Seeded&) { return accountName(b); },
       [](FormsBook& b, const Seeded&) {
         QTest::mouseClick(b.find<QPushButton>(QStringLiteral("accountNameSave")), Qt::LeftButton);
       },
       {QStringLiteral("accountNameCancel"), QStringLiteral("accountNameSave")}},
      {"paidWith",
       [](FormsBook& b, const Seeded&) { return paidWith(b); },
       [](FormsBook& b, const Seeded&) {
         // The button is looked up again for each click, and a round in which it is missing or
         // hidden is passed over without failing.
         for (int i = 0; i < 2; ++i) {
           if (auto* add = b.find<QPushButton>(QStringLiteral("addSplit")); add && add->isVisible())
             QTest::mouseClick(add, Qt::LeftButton);
         }
         // More than the 100000 that paidWith hands to the sheet.
         b.type(QStringLiteral("payAmount1"), QStringLiteral("150000"));
         QTest::keyClick(b.edit(QStringLiteral("payAmount1")), Qt::Key_Return);
       },
       {QStringLiteral("paidWithCancel"), QStringLiteral("paidWithSave")}},
  };
}

void sheetsShot(FormsBook& b, const QString& name) {
  // mkpath also succeeds when the folder is already there, so each test can call this in any
  // order.
  QDir().mkpath(QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots/sheets"));
  b.shot(QStringLiteral("sheets/") + name);
}

}  // namespace

struct SheetAt {
  // An index rather than the SheetCase itself, which keeps the parameter small and free of
  // functions.
  size_t sheet;
  QSize size;
  const char* lang;
};

class SheetsInWindow : public ::testing::TestWithParam<SheetAt> {};

TEST_P(SheetsInWindow, InItsLargestStateItKeepsItsButtonsInTheWindow) {
  const SheetAt w = GetParam();
  // A copy, because the list is a temporary that is gone at the end of this statement; a reference
  // to its element would dangle.
  const SheetCase c = sheetCases()[w.sheet];
  const QString lang = QString::fromLatin1(w.lang);
  FormsBook b(w.size, lang);
  const Seeded k = seedSheets(b);
  b.opened.emplace(c.open(b, k));
  ASSERT_TRUE(waitFor([&] {
    // Null while no sheet is open, so the wait goes on until a sheet is up and its first button
    // shows.
    QWidget* first = sheets::topSheet(b.window()) ? b.find(c.buttons.front()) : nullptr;
    return first && first->isVisible();
  }));
  c.fill(b, k);
  // The sheet settles its height over a few turns after rows and messages appear.
  walk::settle(20);
  // Polled, since the layout may still be moving. On failure misfits runs once more, so the
  // message tells how the sheet stands after the wait.
  EXPECT_TRUE(waitFor([&] { return sheets::misfits(b.window(), c.buttons).empty(); }))
      << sheets::joined(sheets::misfits(b.window(), c.buttons));
  const QString size = QStringLiteral("%1x%2").arg(w.size.width()).arg(w.size.height());
  // Every sheet is pictured at 1280x720, but only the two named ones at 360x600: 9 sheets in 2
  // languages and 2 in 2 make 22 pictures. The name is wrapped in std::string to compare the text,
  // not the pointers.
  if (w.size == QSize(1280, 720) || std::string(c.name) == "newSale" || std::string(c.name) == "purchaseEdit")
    sheetsShot(b, QStringLiteral("%1_%2_%3").arg(QString::fromLatin1(c.name), lang, size));
  b.opened.reset();
  for (Overlay* o : openOverlays(b.window())) o->dismiss();
  EXPECT_TRUE(b.closed());
}

std::vector<SheetAt> everyWhere() {
  std::vector<SheetAt> out;
  // 9 sheets, 2 sizes and 2 languages give 36 tests; a new case or size joins in by itself.
  for (size_t i = 0; i < sheetCases().size(); ++i)
    for (const QSize size : sheets::kSheetSizes)
      for (const char* lang : {"en", "ml"}) out.push_back({i, size, lang});
  return out;
}

INSTANTIATE_TEST_SUITE_P(EveryForm, SheetsInWindow, ::testing::ValuesIn(everyWhere()),
                         [](const ::testing::TestParamInfo<SheetAt>& info) {
                           const SheetAt& w = info.param;
                           // Gives names such as newSale_en_1280x720. GoogleTest wants them unique
                           // and made of letters, digits and underscores, hence the x between the
                           // sizes.
                           return std::string(sheetCases()[w.sheet].name) + "_" + w.lang + "_" +
                                  std::to_string(w.size.width()) + "x" + std::to_string(w.size.height());
                         });
