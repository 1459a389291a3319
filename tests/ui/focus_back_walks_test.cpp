// Every form and sheet opened from a row or a button gives the keyboard focus back to that
// control when it closes, saved or cancelled, by keyboard alone through the real home shell: the
// trades list's purchase (side sheet) and sale (form), a party's page with its buttons and ledger
// rows, and the day book's rows. Where the save made the opener anew, its namesake
// in the new content takes the focus. The focus never drops onto the side navigation, and the
// keys go on working afterwards.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListView>
#include <QPointer>

#include <cctype>
#include <functional>

#include "forms/forms_fixture.h"
#include "keyboard_walk.h"
#include "logic/period_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/home_shell.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/screens/day_book_screen.h"
#include "ui/screens/party_screen.h"
#include "ui/screens/trades_screen.h"

using namespace kestrava;
using namespace kestrava::testing;
using kestrava::trades::RowData;

namespace {

using walk::focused;
using walk::nameOf;
using walk::onNavigation;
using walk::press;
using walk::settle;

// A shop with one of each entry the walks open, all on the forms' fixed day: a purchase and a
// sale of Ravi, a payment from him, an expense and a cash addition.
struct Shop : FormsBook {
  std::string onion, ravi, purchase, sale, payment, expense, cashAdd;

  explicit Shop(QSize size) : FormsBook(size) {
    gen().period().select(PeriodType::all);
    onion = addItem("Onion", "ഉള്ളി", std::string("ON"), 500);
    ravi = addParty("Ravi");
    const DateTime morning = forms::toDateTime(fixedNow().addSecs(-3600));
    BillsInsert opt;
    opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(ravi));
    purchase = test::wait(ledger().addBill(BillsCompanion::insert(TradeKind::purchase, morning, opt),
                                           {TradesCompanion::insert(std::string(), onion, 10, 2000)}, {}));
    sale = test::wait(ledger().addBill(BillsCompanion::insert(TradeKind::sale, morning, opt),
                                       {TradesCompanion::insert(std::string(), onion, 4, 3000)}, {}));
    PaymentsInsert p;
    p.partyId = Value<Nullable<std::string>>(Nullable<std::string>(ravi));
    test::wait(
        ledger().addPayment(PaymentsCompanion::insert(kCashAccountId, morning, 5000, PaymentDirection::received, p)));
    test::wait(ledger().addExpense(ExpensesCompanion::insert(morning, kCashAccountId, 700)));
    test::wait(ledger().addCashAdd(CashAddsCompanion::insert(morning, 9000)));
    EXPECT_TRUE(waitFor([&] {
      return state().bill(sale) && state().payments().size() == 1 && state().expenses().size() == 1 &&
             state().cashAdds().size() == 1 && !state().reportsPending();
    }));
    payment = state().payments()[0].id;
    expense = state().expenses()[0].id;
    cashAdd = state().cashAdds()[0].id;
    settle();
  }
  HomeShell* shell() { return window()->findChild<HomeShell*>(); }
  template <class T>
  T* shownOne() {
    for (T* w : window()->findChildren<T*>())
      if (w->isVisible()) return w;
    return nullptr;
  }
  Overlay* top() {
    const auto open = openOverlays(window());
    return open.isEmpty() ? nullptr : open.back();
  }
};

using Pick = std::function<bool(Shop&, const RowData&)>;

// The list's current row moved by keyboard onto the first row that `pick` accepts.
bool toRow(Shop& s, QListView* list, const Pick& pick) {
  auto* model = static_cast<trades::RowModel*>(list->model());
  int row = -1;
  for (int i = 0; i < model->rowCount() && row < 0; ++i)
    if (pick(s, model->at(i))) row = i;
  if (row < 0 || focused() != list) return false;
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < model->rowCount() && list->currentIndex().row() < row; ++i) QTest::keyClick(list, Qt::Key_Down);
  return list->currentIndex().row() == row;
}

const RowData* currentRow(QListView* list) {
  auto* model = static_cast<trades::RowModel*>(list->model());
  const QModelIndex i = list->currentIndex();
  return i.isValid() && i.row() < model->rowCount() ? &model->at(i.row()) : nullptr;
}

// Tabs inside the open sheet until `name` has the focus, then replaces its text by `text`.
bool retype(Shop& s, const QString& name, const QString& text) {
  Overlay* o = s.top();
  if (!o || !walk::tabTo(o, name)) return false;
  QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(focused(), text);
  return true;
}

// The messages the open form shows under its fields.
std::string formErrors(Shop& s) {
  std::string out;
  if (Overlay* o = s.top())
    for (QLabel* l : o->findChildren<QLabel*>())
      if (l->objectName().endsWith(QStringLiteral("Error")) && l->isVisible() && !l->text().isEmpty())
        out += " " + l->objectName().toStdString() + ": " + l->text().toStdString();
  return out;
}

// One walk: where the opener is, how the keyboard opens its form, and what it does there.
struct Walk {
  const char* name;
  QSize size;
  // Brings the keyboard onto the opener; answers the part walked (a screen or a page).
  std::function<QWidget*(Shop&)> reach;
  QString opener;
  // Keys that open the form from the opener.
  std::function<void(Shop&)> open;
  // Keys that change and save the form; none cancels it with Escape.
  std::function<void(Shop&)> save;
  // The book shows the save.
  std::function<bool(Shop&)> saved;
  // The opener's row, where the opener is a list: the same entry is current again.
  Pick row;
  // The opener's name where it depends on the shop's ids.
  std::function<QString(Shop&)> openerOf = nullptr;
};

QWidget* reachTradesList(Shop& s, QListView** list = nullptr) {
  s.shell()->setCurrentTab(1);
  auto* screen = s.shownOne<screens::TradesScreen>();
  if (!screen || !waitFor([&] { return screen->model()->rowCount() > 0; })) return nullptr;
  settle();
  if (!walk::tabTo(s.shell(), QStringLiteral("tradesList"))) return nullptr;
  if (list) *list = screen->list();
  return screen;
}

QWidget* partyPage(Shop& s) {
  s.shell()->setCurrentTab(3);
  settle();
  if (!walk::tabTo(s.shell(), QStringLiteral("partiesList"))) return nullptr;
  press(Qt::Key_Home);
  press(Qt::Key_Return);
  screens::PartyScreen* page = nullptr;
  if (!waitFor([&] { return (page = s.shownOne<screens::PartyScreen>()) != nullptr; })) return nullptr;
  settle();
  return page;
}

QWidget* dayBook(Shop& s) {
  s.shell()->setCurrentTab(0);
  settle();
  if (!walk::tabTo(s.shell(), QStringLiteral("dayBookButton"))) return nullptr;
  press(Qt::Key_Return);
  QWidget* page = nullptr;
  if (!waitFor([&] { return (page = s.shownOne<screens::DayBookScreen>()) != nullptr; })) return nullptr;
  settle();
  return page;
}

bool purchaseLines(Shop& s, size_t n) { return s.state().linesOf(s.purchase).size() == n; }
const Trade* saleLine(Shop& s) {
  const auto lines = s.state().linesOf(s.sale);
  return lines.empty() ? nullptr : lines.front();
}

void purchaseSaved(Shop& s) {
  // Another line, then the save key.
  PurchaseEntry* form = s.top() ? s.top()->findChild<PurchaseEntry*>() : nullptr;
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(walk::tabTo(s.top(), QStringLiteral("codeBox")));
  QTest::keyClicks(focused(), QStringLiteral("5 on"));
  press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return form->draft()->state().lines.size() == 2; }));
  press(Qt::Key_Return, Qt::ControlModifier);
}

std::vector<Walk> walks() {
  const QSize side(900, 700), wide(1280, 720);
  Pick isPurchase = [](Shop& s, const RowData& r) { return r.kind != RowData::header && r.billId == s.purchase; };
  Pick isSale = [](Shop& s, const RowData& r) { return r.kind == RowData::line && r.billId == s.sale; };
  Pick isPayment = [](Shop&, const RowData& r) { return r.kind == RowData::payment; };
  auto tradesAt = [](Pick pick) {
    return [pick](Shop& s) -> QWidget* {
      QListView* list = nullptr;
      QWidget* screen = reachTradesList(s, &list);
      return screen && toRow(s, list, pick) ? screen : nullptr;
    };
  };
  auto ledgerAt = [](Pick pick) {
    return [pick](Shop& s) -> QWidget* {
      auto* page = static_cast<screens::PartyScreen*>(partyPage(s));
      if (!page || !walk::tabTo(page, QStringLiteral("partyLedger"))) return nullptr;
      return toRow(s, page->list(), pick) ? page : nullptr;
    };
  };
  auto inDayBook = [](std::function<QString(Shop&)> name) {
    return [name](Shop& s) -> QWidget* {
      QWidget* page = dayBook(s);
      return page && walk::tabTo(page, name(s)) ? page : nullptr;
    };
  };
  auto onButton = [](const char* name) {
    return [name](Shop& s) -> QWidget* {
      QWidget* page = partyPage(s);
      return page && walk::tabTo(page, QString::fromLatin1(name)) ? page : nullptr;
    };
  };
  auto menuEdit = [](Shop&) {
    press(Qt::Key_Menu);
    ASSERT_TRUE(waitFor([] { return focused() && focused()->objectName() == QStringLiteral("selectBill"); }))
        << nameOf(focused());
    press(Qt::Key_Down);
    press(Qt::Key_Return);
  };
  auto enter = [](Shop&) { press(Qt::Key_Return); };
  auto newSale = [](Shop& s) {
    Overlay* o = s.top();
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(walk::tabTo(o, QStringLiteral("item")));
    // The combo's own search by the first letters.
    QTest::keyClicks(focused(), QStringLiteral("Onion"));
    ASSERT_EQ(static_cast<QComboBox*>(focused())->currentText(), QStringLiteral("Onion"));
    ASSERT_TRUE(retype(s, QStringLiteral("quantity"), QStringLiteral("2")));
    ASSERT_TRUE(retype(s, QStringLiteral("rate"), QStringLiteral("35")));
    press(Qt::Key_Return);
  };
  auto newPayment = [](Shop& s) {
    ASSERT_TRUE(retype(s, QStringLiteral("amount"), QStringLiteral("120")));
    press(Qt::Key_Return);
  };
  auto saleQuantity = [](Shop& s) {
    ASSERT_TRUE(retype(s, QStringLiteral("quantity"), QStringLiteral("3")));
    press(Qt::Key_Return);
  };
  auto saleAt3 = [](Shop& s) { return saleLine(s) && saleLine(s)->quantity == 3; };
  auto twoLines = [](Shop& s) { return purchaseLines(s, 2); };
  auto sales = [](Shop& s) { return s.state().bills().size() == 3; };
  auto payments = [](Shop& s) { return s.state().payments().size() == 2; };
  auto paymentAt = [](int64_t paise) {
    return [paise](Shop& s) { return s.state().payments().size() == 1 && s.state().payments()[0].amount == paise; };
  };
  std::vector<Walk> out;
  for (const QSize size : {side, wide}) {
    const bool w = size == wide;
    // At 1280 × 720 the panel beside the list takes a purchase: minimised, the side sheet does.
    out.push_back({w ? "trades purchase, sheet saved (1280, panel minimised)" : "trades purchase, sheet saved", size,
                   tradesAt(isPurchase), QStringLiteral("tradesList"), menuEdit, purchaseSaved, twoLines, isPurchase});
    out.push_back({w ? "trades purchase, sheet closed (1280, panel minimised)" : "trades purchase, sheet closed", size,
                   tradesAt(isPurchase), QStringLiteral("tradesList"), menuEdit, nullptr, nullptr, isPurchase});
  }
  out.push_back({"trades sale line, form saved", side, tradesAt(isSale), QStringLiteral("tradesList"), enter,
                 saleQuantity, saleAt3, isSale});
  out.push_back({"trades sale line, form cancelled", side, tradesAt(isSale), QStringLiteral("tradesList"), enter,
                 nullptr, nullptr, isSale});
  out.push_back({"party sale button, saved", wide, onButton("partySale"), QStringLiteral("partySale"), enter, newSale,
                 sales, nullptr});
  out.push_back({"party sale button, cancelled", wide, onButton("partySale"), QStringLiteral("partySale"), enter,
                 nullptr, nullptr, nullptr});
  out.push_back({"party payment button, saved", wide, onButton("partyPayment"), QStringLiteral("partyPayment"), enter,
                 newPayment, payments, nullptr});
  out.push_back({"party payment button, cancelled", wide, onButton("partyPayment"), QStringLiteral("partyPayment"),
                 enter, nullptr, nullptr, nullptr});
  out.push_back({"party purchase button, cancelled", wide, onButton("partyPurchase"), QStringLiteral("partyPurchase"),
                 enter, nullptr, nullptr, nullptr});
  out.push_back({"party ledger payment, saved", wide, ledgerAt(isPayment), QStringLiteral("partyLedger"), enter,
                 [](Shop& s) {
                   ASSERT_TRUE(retype(s, QStringLiteral("amount"), QStringLiteral("75")));
                   press(Qt::Key_Return);
                 },
                 paymentAt(7500), isPayment});
  out.push_back({"party ledger sale line, saved", wide, ledgerAt(isSale), QStringLiteral("partyLedger"), enter,
                 saleQuantity, saleAt3, isSale});
  out.push_back({"party ledger purchase line, sheet saved", wide, ledgerAt(isPurchase), QStringLiteral("partyLedger"),
                 enter, purchaseSaved, twoLines, isPurchase});
  out.push_back({"party ledger purchase line, sheet closed", wide, ledgerAt(isPurchase), QStringLiteral("partyLedger"),
                 enter, nullptr, nullptr, isPurchase});
  // Rows and cards that the save makes anew: the namesake takes the focus.
  auto expenseRow = [](Shop& s) { return QStringLiteral("expense") + QString::fromStdString(s.expense); };
  out.push_back({"day book expense row, saved", wide, inDayBook(expenseRow), QString(), enter,
                 [](Shop& s) {
                   ASSERT_TRUE(retype(s, QStringLiteral("amount"), QStringLiteral("8")));
                   press(Qt::Key_Return);
                 },
                 [](Shop& s) { return s.state().expenses().size() == 1 && s.state().expenses()[0].amount == 800; },
                 nullptr, expenseRow});
  out.push_back({"day book expense row, cancelled", wide, inDayBook(expenseRow), QString(), enter, nullptr, nullptr,
                 nullptr, expenseRow});
  auto cashAddRow = [](Shop& s) {
    return QStringLiteral("move") + QString::fromStdString(s.cashAdd) + QStringLiteral("in");
  };
  out.push_back({"day book cash added row, saved", wide, inDayBook(cashAddRow), QString(), enter,
                 [](Shop& s) {
                   ASSERT_TRUE(retype(s, QStringLiteral("amount"), QStringLiteral("95")));
                   press(Qt::Key_Return);
                 },
                 [](Shop& s) { return s.state().cashAdds().size() == 1 && s.state().cashAdds()[0].amount == 9500; },
                 nullptr, cashAddRow});
  return out;
}

}  // namespace

class FocusBack : public ::testing::TestWithParam<Walk> {};

TEST_P(FocusBack, TheFormGivesItBackToItsOpener) {
  const Walk& w = GetParam();
  Shop s(w.size);
  if (w.size == QSize(1280, 720)) s.gen().purchasePanel().setOpen(false);
  const QString opener = w.openerOf ? w.openerOf(s) : w.opener;
  QWidget* scope = w.reach(s);
  ASSERT_NE(scope, nullptr) << "the opener was not reached; the focus is on " << nameOf(focused());
  ASSERT_EQ(focused()->objectName(), opener);
  // The day book is a sheet itself: its form opens over it.
  const qsizetype below = openOverlays(s.window()).size();
  w.open(s);
  ASSERT_TRUE(waitFor([&] {
    return openOverlays(s.window()).size() > below && focused() && s.top()->isAncestorOf(focused());
  })) << "no form took the focus: "
      << nameOf(focused());
  if (w.save) {
    w.save(s);
    if (!waitFor([&] { return w.saved(s); })) {
      saveShot(s.window(), QStringLiteral("focus_back_unsaved"));
      FAIL() << "the save never reached the book:" << formErrors(s) << "; the focus is on " << nameOf(focused());
    }
  } else {
    press(Qt::Key_Escape);
  }
  ASSERT_TRUE(waitFor([&] { return openOverlays(s.window()).size() == below; })) << "the form stayed open";
  settle();
  EXPECT_FALSE(onNavigation()) << "the focus fell onto the navigation";
  EXPECT_EQ(nameOf(focused()), opener.toStdString());
  EXPECT_EQ(walk::strayFocus(scope), "");
  if (w.row) {
    auto* list = qobject_cast<QListView*>(focused());
    const RowData* r = list ? currentRow(list) : nullptr;
    EXPECT_TRUE(r && w.row(s, *r)) << "the list's current row moved off the entry: " << (r ? int(r->kind) : -1) << " "
                                   << (r ? r->billId : std::string());
  }
  // The keys go on: Tab walks on and back through the page (or the home shell round a tab).
  QWidget* page = qobject_cast<screens::PartyScreen*>(scope) || Overlay::of(scope) ? scope : s.shell();
  walk::tab(page);
  walk::tab(page, true);
  EXPECT_EQ(nameOf(focused()), opener.toStdString());
  // Escape closes a page, and the control that opened it has the keyboard again; on a tab
  // Ctrl+N opens a purchase, and Escape gives the focus back.
  if (page != s.shell()) {
    const bool party = qobject_cast<screens::PartyScreen*>(page) != nullptr;
    QPointer<QWidget> gone(page);
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !gone || !gone->isVisible(); })) << "Escape left the page open";
    settle();
    EXPECT_FALSE(onNavigation()) << "the focus fell onto the navigation";
    EXPECT_EQ(nameOf(focused()), party ? "partiesList" : "dayBookButton");
    return;
  }
  press(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] {
    PurchaseEntry* f = nullptr;
    for (PurchaseEntry* e : s.window()->findChildren<PurchaseEntry*>())
      if (e->isVisible()) f = e;
    return f && focused() && f->isAncestorOf(focused());
  })) << "Ctrl+N gave "
      << nameOf(focused());
  if (!s.top()) return;  // the panel beside the list
  press(Qt::Key_Escape);
  ASSERT_TRUE(s.closed());
  settle();
  EXPECT_EQ(nameOf(focused()), opener.toStdString());
}

std::string walkName(const ::testing::TestParamInfo<Walk>& info) {
  std::string out;
  bool up = true;
  for (const char* c = info.param.name; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
      up = false;
    } else {
      up = true;
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Walks, FocusBack, ::testing::ValuesIn(walks()), walkName);

// A change from elsewhere (a sync) makes the day book's rows anew while a row's form is open: the
// form goes with its row, and the keyboard goes to the row made in its place.
TEST(FocusBack, AFormWhoseRowIsMadeAnewMeanwhileHandsTheFocusToItsNamesake) {
  Shop s(QSize(1280, 720));
  const QString row = QStringLiteral("expense") + QString::fromStdString(s.expense);
  QWidget* page = dayBook(s);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(walk::tabTo(page, row));
  QPointer<QWidget> opener(focused());
  press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return openOverlays(s.window()).size() == 2 && s.top()->isAncestorOf(focused()); }));
  test::wait(s.ledger().addExpense(ExpensesCompanion::insert(forms::toDateTime(fixedNow()), kCashAccountId, 300)));
  ASSERT_TRUE(waitFor([&] { return !opener; })) << "the row was not made anew";
  ASSERT_TRUE(waitFor([&] { return openOverlays(s.window()).size() == 1; }));
  settle();
  EXPECT_FALSE(onNavigation()) << "the focus fell onto the navigation";
  EXPECT_EQ(nameOf(focused()), row.toStdString());
  EXPECT_EQ(walk::strayFocus(page), "");
}
