// Every form: a dialog on wide windows and a bottom sheet below 840, Escape and Cancel close it
// without writing, an empty or wrong Save shows the messages and keeps it; pictures of each form
// empty and with its messages, in English and Malayalam. Also the home shell's add button.
#include <gtest/gtest.h>

#include <QScrollArea>

#include "forms_fixture.h"
#include "ui/forms/cash_add_form.h"
#include "ui/forms/expense_form.h"
#include "ui/forms/item_form.h"
#include "ui/forms/party_form.h"
#include "ui/forms/payment_form.h"
#include "ui/forms/rate_form.h"
#include "ui/forms/stock_loss_form.h"
#include "ui/forms/todays_rates_form.h"
#include "ui/forms/transfer_form.h"
#include "ui/home_shell.h"

using namespace kestrava;
using namespace kestrava::forms;
using namespace kestrava::testing;

namespace {

// Ids that seedForms hands back, so a case can reach a seeded record through the ledger state.
struct Book {
  std::string party, bank, tomato, onion;
};

// Fills a fresh book with the records the cases lean on. Each add helper waits for its own record
// to reach the state; the rate and the expense go straight to the ledger, so they are waited for
// at the end.
Book seedForms(FormsBook& b) {
  Book k;
  k.party = b.addParty("Ravi", -20000);
  k.bank = b.addBank("SBI");
  // The code and the stock matter to the cases: "TM" gives the rate field its name rate_TM, and
  // 120 kg typed as a loss is more than the 100 in stock.
  k.tomato = b.addItem("Tomato", "തക്കാളി", std::string("TM"), 100);
  k.onion = b.addItem("Onion", "ഉള്ളി", std::string("ON"));
  // Dated 4 March, the day before the fixture's fixed clock, so no rate is seeded for today.
  test::wait(b.ledger().addRate(RatesCompanion::insert(k.tomato, DateTime::local(2026, 3, 4, 9), 2500)));
  test::wait(b.ledger().addExpense(ExpensesCompanion::insert(DateTime::local(2026, 3, 4, 10), kCashAccount, 5000,
                                                             NoteInsert{Value<std::string>("Tea")})));
  b.countCash(QDate(2026, 3, 4), 150000);
  EXPECT_TRUE(waitFor([&] { return b.state().rates().size() == 1 && b.state().expenses().size() == 1; }));
  return k;
}

// One form of the book: how to open it and what to type so that Save shows messages.
struct FormCase {
  // Also the object name the form is found by and the stem of its picture names.
  const char* name;
  // The returned task has to be kept in FormsBook::opened while the form is up.
  std::function<QCoro::Task<>(FormsBook&, const Book&)> open;
  // Runs once the form is visible, as it types into fields by name. It does nothing where the
  // untouched form already fails on Save.
  std::function<void(FormsBook&)> makeErrors;
  const char* errorKey;  // a field whose message shows after makeErrors and Save
};

// The party must already be in the state, which addParty waited for; the result is dereferenced
// unchecked.
const Party& partyOf(FormsBook& b, const Book& k) { return *b.state().party(k.party); }

std::vector<FormCase> formCases() {
  return {
      {"PaymentForm",
       [](FormsBook& b, const Book& k) { return showPaymentForm(b.window(), b.gen(), partyOf(b, k), -20000); },
       [](FormsBook& b) { b.type(QStringLiteral("amount"), QStringLiteral("0")); }, "amount"},
      {"TransferForm", [](FormsBook& b, const Book&) { return showTransferForm(b.window(), b.gen()); },
       [](FormsBook& b) { b.type(QStringLiteral("amount"), QStringLiteral("1e3")); }, "amount"},
      {"ExpenseForm", [](FormsBook& b, const Book&) { return showExpenseForm(b.window(), b.gen()); }, [](FormsBook&) {},
       "amount"},
      {"CashAddForm", [](FormsBook& b, const Book&) { return showCashAddForm(b.window(), b.gen()); },
       [](FormsBook& b) { b.type(QStringLiteral("amount"), QStringLiteral("-5")); }, "amount"},
      {"PartyForm", [](FormsBook& b, const Book&) { return showPartyForm(b.window(), b.gen()); },
       [](FormsBook& b) { b.type(QStringLiteral("partyOpening"), QStringLiteral("1.234")); }, "partyName"},
      {"ItemForm", [](FormsBook& b, const Book&) { return showItemForm(b.window(), b.gen()); },
       [](FormsBook& b) { b.type(QStringLiteral("itemCode"), QStringLiteral("tm")); }, "itemNameEn"},
      {"ItemFormSetup", [](FormsBook& b, const Book&) { return showItemForm(b.window(), b.gen(), std::nullopt, true); },
       [](FormsBook&) {}, "itemCode"},
      {"RateForm", [](FormsBook& b, const Book&) { return showRateForm(b.window(), b.gen()); },
       [](FormsBook& b) { b.type(QStringLiteral("rateValue"), QStringLiteral("inf")); }, "rateItem"},
      {"TodaysRatesForm", [](FormsBook& b, const Book&) { return showTodaysRates(b.window(), b.gen()); },
       [](FormsBook& b) { b.type(QStringLiteral("rate_TM"), QStringLiteral("0")); }, "rate_TM"},
      {"StockLossForm",
       [](FormsBook& b, const Book& k) { return showStockLossForm(b.window(), b.gen(), *b.state().item(k.tomato)); },
       [](FormsBook& b) { b.type(QStringLiteral("lossKg"), QStringLiteral("120")); }, "lossKg"},
  };
}

// Sums the rows not marked deleted, read through a second connection, so it sees what reached the
// file and not what the cubit holds in memory.
int64_t bookRowCount(FormsBook& b) {
  int64_t n = 0;
  for (const char* t :
       {"parties", "items", "payments", "transfers", "expenses", "cash_adds", "rates", "stock_losses", "cash_days"})
    n += b.count(t);
  return n;
}

}  // namespace

TEST(FormSheets, DialogWhenWideSheetBelowAndClosingWritesNothing) {
  struct Size {
    QSize size;
    const char* overlay;
  };
  // One width on each side of the 840 limit.
  for (const Size& s : {Size{QSize(1000, 700), "formDialog"}, Size{QSize(800, 700), "formBottomSheet"}}) {
    FormsBook b(s.size);
    const Book k = seedForms(b);
    // Taken after seeding, so the seeded rows are part of the baseline.
    const int64_t before = bookRowCount(b);
    for (const FormCase& c : formCases()) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(s.size.width()));
      b.opened.emplace(c.open(b, k));
      FormShell* form = nullptr;
      // The form appears asynchronously, so it is looked up again on each poll. ASSERT ends the
      // test here because the pointer is used below.
      ASSERT_TRUE(waitFor([&] {
        form = b.find<FormShell>(QString::fromLatin1(c.name));
        return form && form->isVisible();
      }));
      Overlay* o = Overlay::of(form);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->objectName(), QString::fromLatin1(s.overlay));
      if (s.size.width() >= 840) {
        EXPECT_LE(o->panel()->width(), 520);
      } else {
        // QRect::bottom() is top + height - 1, so a sheet flush with the foot of a 700 high window
        // gives 699.
        EXPECT_EQ(o->panel()->geometry().bottom(), b.window()->height() - 1);
        b.shot(QString::fromLatin1(c.name) + QStringLiteral("_en_sheet"));
      }
      // Focus stays in the form; Escape closes it.
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      EXPECT_TRUE(o->isAncestorOf(focus));
      // Typing first makes Escape discard real input in the cases that type something.
      c.makeErrors(b);
      // The focus widget is fetched again because typing moves the focus to the edited field.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      // Also flushes deferred deletes, so `form` must not be used after this and the next lookup
      // can't find the old form.
      EXPECT_TRUE(b.closed());
    }
    // Cancel after typing closes as well.
    b.opened.emplace(showCashAddForm(b.window(), b.gen()));
    ASSERT_TRUE(waitFor([&] { return b.edit(QStringLiteral("amount")) != nullptr; }));
    b.type(QStringLiteral("amount"), QStringLiteral("500"));
    QTest::mouseClick(b.find<QPushButton>(QStringLiteral("formCancel")), Qt::LeftButton);
    EXPECT_TRUE(b.closed());
    // Gives a late write time to land before the rows are counted.
    QTest::qWait(50);
    EXPECT_EQ(bookRowCount(b), before);
  }
}

TEST(FormSheets, MessagesShowOnSaveAndTheFormStays) {
  for (const char* lang : {"en", "ml"}) {
    FormsBook b(QSize(1000, 700), QString::fromLatin1(lang));
    const Book k = seedForms(b);
    const int64_t before = bookRowCount(b);
    for (const FormCase& c : formCases()) {
      SCOPED_TRACE(std::string(c.name) + " " + lang);
      b.opened.emplace(c.open(b, k));
      FormShell* form = nullptr;
      ASSERT_TRUE(waitFor([&] {
        form = b.find<FormShell>(QString::fromLatin1(c.name));
        return form && form->isVisible();
      }));
      const QString base = QString::fromLatin1(c.name) + QLatin1Char('_') + QString::fromLatin1(lang);
      b.shot(base + QStringLiteral("_empty"));
      // No message before Save, whatever was typed.
      c.makeErrors(b);
      // StockLossForm is let off: its message may show while typing, as with 120 against a stock
      // of 100.
      EXPECT_TRUE(b.error(QString::fromLatin1(c.errorKey)).isEmpty() || QString::fromLatin1(c.name) == "StockLossForm");
      b.clickSave();
      // error() is empty while the label is absent or hidden, so this waits for a message that is
      // really shown.
      EXPECT_TRUE(waitFor([&] { return !b.error(QString::fromLatin1(c.errorKey)).isEmpty(); }));
      EXPECT_TRUE(form->isVisible());
      b.shot(base + QStringLiteral("_errors"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      EXPECT_TRUE(b.closed());
    }
    // One comparison after the loop covers every form, as a row saved by any of them would raise
    // the count.
    EXPECT_EQ(bookRowCount(b), before);
  }
}

// Here the shell opens the forms itself, so no task is kept in `opened`.
TEST(FormSheets, TheAddButtonOpensTheFormOfItsTab) {
  FormsBook b(QSize(1280, 720));
  HomeShell* shell = b.root.window().findChild<HomeShell*>();
  ASSERT_NE(shell, nullptr);
  struct Tab {
    int tab;
    const char* form;
  };
  for (const Tab& t : {Tab{2, "ItemForm"}, Tab{3, "PartyForm"}, Tab{4, "RateForm"}}) {
    shell->setCurrentTab(t.tab);
    // With no overlay open, find() searches the whole window and reaches the shell's button.
    auto* add = b.find<QPushButton>(QStringLiteral("addButton"));
    ASSERT_TRUE(add && add->isVisible());
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] {
      auto* f = b.find<FormShell>(QString::fromLatin1(t.form));
      return f && f->isVisible();
    })) << t.form;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The form must be gone before the next turn, or its overlay would still lie over the shell
    // when the button is clicked.
    EXPECT_TRUE(b.closed());
  }
}
