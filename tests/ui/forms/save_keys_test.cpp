// Ctrl+Enter, from the main keys and from the keypad, saves a form from whichever of its controls
// has the focus: once, with the form's messages when it is not valid, and never by pressing the
// focused control (the account chip opening "Received with", the total opening "Final amount",
// "Add bank account" or a backup button in the settings opening their sheets or pickers).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "../keyboard_walk.h"
#include "forms_fixture.h"
#include "logic/business_cubit.h"
#include "ui/forms/cash_add_form.h"
#include "ui/forms/expense_form.h"
#include "ui/forms/item_form.h"
#include "ui/forms/party_form.h"
#include "ui/forms/payment_form.h"
#include "ui/forms/rate_form.h"
#include "ui/forms/todays_rates_form.h"
#include "ui/forms/trade_form.h"
#include "ui/forms/transfer_form.h"
#include "ui/screen_factory.h"
#include "ui/settings/business_form.h"

using namespace kestrava;
using namespace kestrava::forms;
using namespace kestrava::testing;

namespace {

struct KeyBook {
  std::string party, bank, tomato, sale;
};

KeyBook seedKeyBook(FormsBook& b) {
  KeyBook k;
  k.party = b.addParty("Ravi", -20000);
  k.bank = b.addBank("SBI");
  k.tomato = b.addItem("Tomato", "തക്കാളി", std::string("TM"), 500);
  b.countCash(QDate(2026, 3, 4), 150000);
  const auto bill = BillsCompanion::insert(TradeKind::sale, forms::toDateTime(fixedNow()), BillsInsert{});
  const auto line = TradesCompanion::insert(std::string(), k.tomato, 4, 2500);
  k.sale = test::wait(b.ledger().addBill(bill, {line}, {}));
  EXPECT_TRUE(waitFor([&] { return b.state().bill(k.sale) && b.state().linesOf(k.sale).size() == 1; }));
  return k;
}

// The two keys: Ctrl+Return, and Ctrl+Enter on the keypad.
void pressSaveKey(QWidget* w, int key) {
  walk::keepActive(w);
  if (key == 0)
    QTest::keyClick(w, Qt::Key_Return, Qt::ControlModifier);
  else
    QTest::keyClick(w, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
}
const char* saveKeyName(int key) { return key == 0 ? "Ctrl+Return" : "Ctrl+keypad Enter"; }

void pickEntry(QComboBox* c, const std::string& id) {
  for (int i = 0; i < c->count(); ++i)
    if (c->itemData(i).toString().toStdString() == id) {
      c->setCurrentIndex(i);
      return;
    }
  ADD_FAILURE() << "no entry " << id;
}

// Every control of the sheet the keyboard can stop on.
std::vector<QWidget*> keyStops(Overlay* o) {
  std::vector<QWidget*> out;
  for (QWidget* w : o->panel()->findChildren<QWidget*>())
    if (w->isVisibleTo(o) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) out.push_back(w);
  return out;
}

// A message of the sheet's own shows (a field's line or the form's).
bool sheetMessageShown(Overlay* o) {
  for (QLabel* l : o->panel()->findChildren<QLabel*>())
    if ((l->objectName().endsWith(QStringLiteral("Error")) || l->objectName() == QStringLiteral("formFailure") ||
         l->objectName() == QStringLiteral("splitError")) &&
        l->isVisibleTo(o) && !l->text().isEmpty())
      return true;
  return false;
}

// One form that saves: how it opens (its sheet is then the topmost), valid input for run `n`,
// input it refuses, and the table one save adds a row to, or else how run `n` shows in the book.
struct SaveCase {
  const char* name;
  std::function<void(FormsBook&, const KeyBook&)> open;
  std::function<void(FormsBook&, const KeyBook&, int n)> fill;
  std::function<void(FormsBook&)> refuse;
  const char* table;
  std::function<bool(FormsBook&, const KeyBook&, int n)> written = {};
};

QString runMoney(int n) { return QString::number(100 + n); }

// Exactly one rate row of run `n`'s value (today's rates may rewrite the day's row).
bool oneRateOf(FormsBook& b, int64_t paise) {
  return waitFor([&] {
    return std::get<int64_t>(b.second()->selectValue("SELECT COUNT(*) FROM rates WHERE deleted_at IS NULL AND rate = ?",
                                                     {SqlValue(paise)})) == 1;
  });
}

// Opens a FormShell through `task` and waits for it on top.
template <typename Make>
void openTopForm(FormsBook& b, Make make, const char* key) {
  b.opened.emplace(make());
  ASSERT_TRUE(waitFor([&] {
    auto* f = b.find<FormShell>(QString::fromLatin1(key));
    return f && f->isVisible() && Overlay::of(f) && !openOverlays(b.window()).isEmpty() &&
           openOverlays(b.window()).back() == Overlay::of(f);
  })) << key;
}

std::vector<SaveCase> saveCases() {
  return {
      {"PaymentForm",
       [](FormsBook& b, const KeyBook& k) {
         openTopForm(
             b, [&] { return showPaymentForm(b.window(), b.gen(), *b.state().party(k.party), -20000); }, "PaymentForm");
       },
       [](FormsBook& b, const KeyBook&, int n) { b.type(QStringLiteral("amount"), runMoney(n)); },
       [](FormsBook& b) { b.type(QStringLiteral("amount"), QStringLiteral("0")); }, "payments"},
      {"TransferForm",
       [](FormsBook& b, const KeyBook&) {
         openTopForm(
             b, [&] { return showTransferForm(b.window(), b.gen()); }, "TransferForm");
       },
       [](FormsBook& b, const KeyBook&, int n) { b.type(QStringLiteral("amount"), runMoney(n)); },
       [](FormsBook& b) { b.type(QStringLiteral("amount"), QStringLiteral("1e3")); }, "transfers"},
      {"ExpenseForm",
       [](FormsBook& b, const KeyBook&) {
         openTopForm(
             b, [&] { return showExpenseForm(b.window(), b.gen()); }, "ExpenseForm");
       },
       [](FormsBook& b, const KeyBook&, int n) { b.type(QStringLiteral("amount"), runMoney(n)); }, [](FormsBook&) {},
       "expenses"},
      {"CashAddForm",
       [](FormsBook& b, const KeyBook&) {
         openTopForm(
             b, [&] { return showCashAddForm(b.window(), b.gen()); }, "CashAddForm");
       },
       [](FormsBook& b, const KeyBook&, int n) { b.type(QStringLiteral("amount"), runMoney(n)); },
       [](FormsBook& b) { b.type(QStringLiteral("amount"), QStringLiteral("-5")); }, "cash_adds"},
      {"PartyForm",
       [](FormsBook& b, const KeyBook&) {
         openTopForm(
             b, [&] { return showPartyForm(b.window(), b.gen()); }, "PartyForm");
       },
       [](FormsBook& b, const KeyBook&, int n) {
         b.type(QStringLiteral("partyName"), QStringLiteral("Mani ") + runMoney(n));
       },
       [](FormsBook&) {}, "parties"},
      {"ItemForm",
       [](FormsBook& b, const KeyBook&) {
         openTopForm(
             b, [&] { return showItemForm(b.window(), b.gen()); }, "ItemForm");
       },
       [](FormsBook& b, const KeyBook&, int n) {
         b.type(QStringLiteral("itemNameEn"), QStringLiteral("Leaf ") + runMoney(n));
       },
       [](FormsBook&) {}, "items"},
      {"RateForm",
       [](FormsBook& b, const KeyBook&) {
         openTopForm(
             b, [&] { return showRateForm(b.window(), b.gen()); }, "RateForm");
       },
       [](FormsBook& b, const KeyBook& k, int n) {
         b.find<RateForm>(QStringLiteral("RateForm"))->itemField()->setSelected(k.tomato);
         b.type(QStringLiteral("rateValue"), runMoney(n));
       },
       [](FormsBook&) {}, nullptr, [](FormsBook& b, const KeyBook&, int n) { return oneRateOf(b, (100 + n) * 100); }},
      {"TodaysRatesForm",
       [](FormsBook& b, const KeyBook&) {
         openTopForm(
             b, [&] { return showTodaysRates(b.window(), b.gen()); }, "TodaysRatesForm");
       },
       [](FormsBook& b, const KeyBook&, int n) { b.type(QStringLiteral("rate_TM"), runMoney(400 + n)); },
       [](FormsBook& b) { b.type(QStringLiteral("rate_TM"), QStringLiteral("0")); }, nullptr,
       [](FormsBook& b, const KeyBook&, int n) { return oneRateOf(b, (500 + n) * 100); }},
      // The sale form as the home shell's "New sale" opens it.
      {"TradeForm",
       [](FormsBook& b, const KeyBook&) {
         openTopForm(
             b, [&] { return b.gen().screens().showNewSale(b.window(), b.gen()); }, "TradeForm");
       },
       [](FormsBook& b, const KeyBook& k, int n) {
         pickEntry(b.find<TradeForm>(QStringLiteral("TradeForm"))->itemField()->combo(), k.tomato);
         b.type(QStringLiteral("quantity"), QStringLiteral("2"));
         b.type(QStringLiteral("rate"), runMoney(n));
       },
       [](FormsBook&) {}, "bills"},
      // "Edit entry" of the stored sale: each run writes its own rate.
      {"EditEntry",
       [](FormsBook& b, const KeyBook& k) {
         const Trade line = *b.state().linesOf(k.sale).front();
         openTopForm(
             b, [&] { return showTradeForm(b.window(), b.gen(), TradeKind::purchase, false, std::nullopt, line); },
             "TradeForm");
       },
       [](FormsBook& b, const KeyBook&, int n) { b.type(QStringLiteral("rate"), runMoney(n)); },
       [](FormsBook& b) { b.type(QStringLiteral("quantity"), QString()); }, nullptr,
       [](FormsBook& b, const KeyBook& k, int n) {
         return waitFor([&] {
           const auto lines = b.state().linesOf(k.sale);
           return lines.size() == 1 && lines.front()->rate == (100 + n) * 100;
         });
       }},
      // The settings form as the home shell's settings button opens it, with its accounts and
      // backup buttons among its controls.
      {"BusinessForm",
       [](FormsBook& b, const KeyBook&) {
         QWidget* s = b.root.window().findChild<QWidget*>(QStringLiteral("settingsButton"));
         ASSERT_NE(s, nullptr);
         QTest::mouseClick(s, Qt::LeftButton);
         ASSERT_TRUE(waitFor([&] {
           auto* f = b.find<FormShell>(QStringLiteral("BusinessForm"));
           return f && f->isVisible();
         }));
       },
       [](FormsBook& b, const KeyBook&, int n) {
         b.type(QStringLiteral("businessName"), QStringLiteral("Shop ") + runMoney(n));
       },
       [](FormsBook& b) { b.type(QStringLiteral("businessName"), QString()); }, nullptr,
       [](FormsBook& b, const KeyBook&, int n) {
         return waitFor([&] { return b.gen().business().state().businessName == "Shop " + runMoney(n).toStdString(); });
       }},
      // The bank account's name dialog, over the settings form.
      {"accountNameDialog",
       [](FormsBook& b, const KeyBook&) {
         QTest::mouseClick(b.root.window().findChild<QWidget*>(QStringLiteral("settingsButton")), Qt::LeftButton);
         ASSERT_TRUE(waitFor([&] { return b.find<FormShell>(QStringLiteral("BusinessForm")) != nullptr; }));
         auto* add = b.find<QPushButton>(QStringLiteral("addAccount"));
         ASSERT_NE(add, nullptr);
         add->click();
         ASSERT_TRUE(waitFor([&] { return b.find<QWidget>(QStringLiteral("accountNameDialog")) != nullptr; }));
       },
       [](FormsBook& b, const KeyBook&, int n) {
         b.type(QStringLiteral("accountName"), QStringLiteral("Bank ") + runMoney(n));
       },
       [](FormsBook& b) { b.type(QStringLiteral("accountName"), QString()); }, "accounts"},
  };
}

}  // namespace

// Every control of every form, with both keys: a valid form is saved once and closes, nothing
// else opens; a refused one stays with its message and the focus where it was.
TEST(SaveKeys, CtrlEnterSavesEveryFormFromEveryControl) {
  FormsBook b(QSize(1280, 720));
  const KeyBook k = seedKeyBook(b);
  for (const SaveCase& c : saveCases()) {
    SCOPED_TRACE(c.name);
    // Refused input first: one open form takes every key from every control.
    c.open(b, k);
    if (::testing::Test::HasFatalFailure()) return;
    const int base = openOverlays(b.window()).size();
    Overlay* sheet = openOverlays(b.window()).back();
    c.refuse(b);
    const std::vector<QWidget*> controls = keyStops(sheet);
    ASSERT_FALSE(controls.empty());
    for (QWidget* w : controls) {
      for (int key = 0; key < 2; ++key) {
        SCOPED_TRACE(walk::nameOf(w) + " " + saveKeyName(key));
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == w; }));
        pressSaveKey(w, key);
        walk::settle();
        EXPECT_TRUE(sheetMessageShown(sheet));
        EXPECT_EQ(openOverlays(b.window()).size(), base) << "a sheet opened or the form closed";
        EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget())) << walk::focusName().toStdString();
      }
    }
    while (!openOverlays(b.window()).isEmpty()) openOverlays(b.window()).back()->dismiss();
    ASSERT_TRUE(b.closed());

    // Valid input: each control and key saves once. The controls are counted on each opening:
    // what was saved before may show more of them (yesterday's rates).
    int n = 0;
    for (size_t i = 0;; ++i) {
      bool past = false;
      for (int key = 0; key < 2 && !past; ++key, ++n) {
        c.open(b, k);
        if (::testing::Test::HasFatalFailure()) return;
        Overlay* o = openOverlays(b.window()).back();
        c.fill(b, k, n);
        const std::vector<QWidget*> now = keyStops(o);
        if (i >= now.size()) {
          past = true;
          while (!openOverlays(b.window()).isEmpty()) openOverlays(b.window()).back()->dismiss();
          ASSERT_TRUE(b.closed());
          break;
        }
        QWidget* w = now[i];
        SCOPED_TRACE(walk::nameOf(w) + " " + saveKeyName(key));
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == w; }));
        const int64_t rows = c.table ? b.count(c.table) : 0;
        pressSaveKey(w, key);
        EXPECT_TRUE(waitFor([&] { return !openOverlays(b.window()).contains(o); }));
        if (c.table)
          EXPECT_TRUE(waitFor([&] { return b.count(c.table) == rows + 1; }));
        else
          EXPECT_TRUE(c.written(b, k, n));
        walk::settle();
        EXPECT_EQ(openOverlays(b.window()).size(), base - 1) << "a sheet opened";
        if (c.table) {
          EXPECT_EQ(b.count(c.table), rows + 1);
        }
        while (!openOverlays(b.window()).isEmpty()) openOverlays(b.window()).back()->dismiss();
        ASSERT_TRUE(b.closed());
      }
      if (past) break;
    }
  }
}

// The sheets the sale form opens with Save of their own: Ctrl+Enter from each of their controls
// saves them once and the keyboard is back in the sale form; nothing is written to the book.
TEST(SaveKeys, TheSaleFormsOwnSheetsSaveByKeyAndOpenNothing) {
  FormsBook b(QSize(1280, 720));
  const KeyBook k = seedKeyBook(b);
  const int64_t bills = b.count("bills");
  struct Sub {
    const char* opener;
    const char* content;
    const char* field;
    QString value;
  };
  const Sub subs[] = {{"accountChip", "PaidWithForm", "payAmount0", QString()},
                      {"totalButton", "amountDialog", "finalAmount", QStringLiteral("230")}};
  openTopForm(
      b, [&] { return b.gen().screens().showNewSale(b.window(), b.gen()); }, "TradeForm");
  auto* form = b.find<TradeForm>(QStringLiteral("TradeForm"));
  ASSERT_NE(form, nullptr);
  pickEntry(form->itemField()->combo(), k.tomato);
  b.type(QStringLiteral("quantity"), QStringLiteral("2"));
  b.type(QStringLiteral("rate"), QStringLiteral("120"));
  Overlay* formSheet = Overlay::of(form);
  for (const Sub& s : subs) {
    SCOPED_TRACE(s.content);
    auto open = [&]() -> Overlay* {
      auto* opener = form->findChild<QWidget*>(QString::fromLatin1(s.opener));
      EXPECT_NE(opener, nullptr);
      if (!opener) return nullptr;
      opener->setFocus(Qt::TabFocusReason);
      QTest::keyClick(opener, Qt::Key_Return);
      Overlay* o = nullptr;
      EXPECT_TRUE(waitFor([&] {
        const auto open = openOverlays(b.window());
        o = open.isEmpty() ? nullptr : open.back();
        return o && o != formSheet && o->findChild<QWidget*>(QString::fromLatin1(s.content));
      }));
      return o;
    };
    Overlay* first = open();
    ASSERT_NE(first, nullptr);
    const size_t n = keyStops(first).size();
    first->dismiss();
    ASSERT_TRUE(waitFor([&] { return openOverlays(b.window()).back() == formSheet; }));
    for (size_t i = 0; i < n; ++i) {
      for (int key = 0; key < 2; ++key) {
        Overlay* o = open();
        ASSERT_NE(o, nullptr);
        if (!s.value.isEmpty()) b.type(QString::fromLatin1(s.field), s.value);
        QWidget* w = keyStops(o)[i];
        SCOPED_TRACE(walk::nameOf(w) + " " + saveKeyName(key));
        w->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == w; }));
        pressSaveKey(w, key);
        EXPECT_TRUE(waitFor([&] { return openOverlays(b.window()).back() == formSheet; }));
        walk::settle();
        EXPECT_EQ(openOverlays(b.window()).size(), 1) << "a sheet opened, or the sale form closed";
        EXPECT_TRUE(formSheet->isAncestorOf(QApplication::focusWidget()));
      }
    }
  }
  EXPECT_EQ(b.count("bills"), bills);
  // The typed final amount was taken: the form shows it.
  EXPECT_EQ(form->total(), 23000);
}

// "Add bank account" of the settings with the focus: Ctrl+Enter is the settings form's save (its
// message for the empty name), not a press of the button, in both languages.
TEST(SaveKeys, OnAddBankAccountTheSettingsAreSavedNotTheDialogOpened) {
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    FormsBook b(QSize(1280, 720), QString::fromLatin1(lang));
    QTest::mouseClick(b.root.window().findChild<QWidget*>(QStringLiteral("settingsButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return b.find<FormShell>(QStringLiteral("BusinessForm")) != nullptr; }));
    b.type(QStringLiteral("businessName"), QString());
    auto* add = b.find<QPushButton>(QStringLiteral("addAccount"));
    ASSERT_NE(add, nullptr);
    add->setFocus(Qt::TabFocusReason);
    pressSaveKey(add, 0);
    walk::settle();
    EXPECT_EQ(openOverlays(b.window()).size(), 1);
    EXPECT_EQ(b.find<QWidget>(QStringLiteral("accountNameDialog")), nullptr);
    EXPECT_FALSE(b.error(QStringLiteral("businessName")).isEmpty());
    b.shot(QStringLiteral("forms/save_key_on_add_bank_account_") + QString::fromLatin1(lang));
  }
}
