// Pickers and lists by keyboard through the real home shell at 1280 × 720, in both languages: the
// paid-with sheet of the payment and expense forms' account chip (arrow keys, Return, Escape, the
// account's own icon), the exchange form's account drop-downs, the theme's look on every popup list and calendar (read
// from grabs of the popups), and the parties list's row after a party's page closes.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QListView>
#include <QPointer>
#include <QTableView>

#include <map>

#include "forms_fixture.h"
// The stand-in's fixture holds the one printer of a QString for the checks' messages.
#include "../keyboard_walk.h"
#include "../ring_checks.h"
#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"
#include "ui/controls/amount_text.h"
#include "ui/controls/calendar_picker.h"
#include "ui/controls/date_field.h"
#include "ui/controls/list_row.h"
#include "ui/controls/round_icon.h"
#include "ui/forms/expense_form.h"
#include "ui/forms/payment_form.h"
#include "ui/forms/trade_form.h"
#include "ui/forms/transfer_form.h"
#include "ui/home_shell.h"
#include "ui/icons.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/screens/day_book_screen.h"
#include "ui/screens/party_screen.h"
#include "ui/screens/trades_rows.h"
#include "ui/theme.h"

using namespace kestrava;
using namespace kestrava::forms;
using namespace kestrava::testing;
using walk::focused;
using walk::nameOf;
using walk::press;
using walk::settle;

namespace {

struct Shop : FormsBook {
  std::string ravi, anu, mini, sbi, hdfc;
  explicit Shop(const QString& lang) : FormsBook(QSize(1280, 720), lang) {
    // Balances of different sizes: the parties list shows them largest first.
    ravi = addParty("Ravi", -30000);
    anu = addParty("Anu", 20000);
    mini = addParty("Mini", 10000);
    sbi = addBank("SBI");
    hdfc = addBank("HDFC");
  }
  HomeShell* shell() { return root.window().findChild<HomeShell*>(); }
  template <typename T>
  T* shownOne() {
    for (T* w : root.window().findChildren<T*>())
      if (w->isVisible()) return w;
    return nullptr;
  }
};

class PickersAndLists : public ::testing::TestWithParam<const char*> {
 protected:
  QString lang() const { return QString::fromLatin1(GetParam()); }
  QString shotName(const QString& what) const { return QStringLiteral("pickers/") + what + QLatin1Char('_') + lang(); }
};

double luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a stretch of a grab shows: the colour most of it has, and the pixel that stands out most
// from that colour (the text on it).
struct Look {
  QColor back, text;
};
Look lookOf(const QImage& img, QRect r) {
  r = r.intersected(img.rect());
  std::map<QRgb, int> counts;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[img.pixel(x, y) | 0xff000000u];
  Look l;
  int most = 0;
  for (const auto& [rgb, n] : counts)
    if (n > most) most = n, l.back = QColor(rgb);
  double best = 0;
  for (const auto& [rgb, n] : counts)
    if (const double c = contrast(QColor(rgb), l.back); c > best) best = c, l.text = QColor(rgb);
  return l;
}

// The highlighted row of an item view as drawn: from a grab of the window (popup) it sits in.
Look highlightedRow(QAbstractItemView* view, const QString& shot) {
  QWidget* popup = view->window();
  QCoreApplication::processEvents();
  const QPixmap pm = popup->grab();
  saveShot(popup, shot);
  const qreal dpr = pm.devicePixelRatio();
  const QRect vr = view->visualRect(view->currentIndex());
  const QRect onPopup(view->viewport()->mapTo(popup, vr.topLeft()), vr.size());
  const QRect px(QPoint(int(onPopup.left() * dpr), int(onPopup.top() * dpr)), onPopup.size() * dpr);
  return lookOf(pm.toImage(), px.adjusted(2, 2, -2, -2));
}

// Opens a drop-down from the keyboard, as a trader would, and waits for its list.
QAbstractItemView* openList(QComboBox* combo) {
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
  QAbstractItemView* view = combo->view();
  EXPECT_TRUE(waitFor([&] { return view->isVisible(); })) << nameOf(combo) << "'s list did not open";
  return view;
}

void expectThemed(const Look& l, const std::string& what) {
  EXPECT_GE(contrast(l.text, l.back), 4.5)
      << what << ": " << l.text.name().toStdString() << " on " << l.back.name().toStdString();
  EXPECT_EQ(l.back, theme::ink) << what;
}

// What an item of a drop-down draws as its icon, at the size the sheet draws it.
QImage iconImage(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
  return icon.pixmap(QSize(20, 20), mode).toImage();
}

// The chip opens the paid-with sheet for one account, headed `heading`, over `total`: one account
// list on the chosen account, no amount and no further row. Down and Up walk the accounts in book
// order, stopping at the ends, every entry with its account's icon; Escape leaves the account and
// Return picks the one shown, each giving the keyboard back to the chip with its ring.
void walkAccountList(Shop& b, AccountChooser* chip, const QString& heading, int64_t total, const QString& shot) {
  ASSERT_NE(chip, nullptr);
  chip->setFocus();
  const std::vector<Account> accounts = b.state().openAccounts();
  ASSERT_EQ(accounts.size(), 3u);
  ASSERT_EQ(accounts[0].kind, AccountKind::cash);
  QComboBox* list = nullptr;
  auto open = [&] {
    press(Qt::Key_Return);
    return waitFor([&] {
      list = b.find<QComboBox>(QStringLiteral("payAccount0"));
      return list && list->isVisible() && focused() == list;
    });
  };
  auto back = [&] {
    return waitFor([&] { return !b.find<PaidWithForm>(QStringLiteral("PaidWithForm")) && focused() == chip; });
  };
  ASSERT_TRUE(open()) << "the sheet did not open on its account list; focus on " << nameOf(focused());
  auto* sheet = b.find<PaidWithForm>(QStringLiteral("PaidWithForm"));
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(b.find<QLabel>(QStringLiteral("paidWithHeading"))->text(), heading);
  EXPECT_EQ(b.find<AmountText>(QStringLiteral("paidWithTotal"))->amount(), total);
  EXPECT_EQ(b.find(QStringLiteral("payAccount1")), nullptr);
  EXPECT_EQ(b.find(QStringLiteral("payFirst")), nullptr);
  EXPECT_FALSE(b.find(QStringLiteral("addSplit"))->isVisible()) << "one account only";
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentIndex(), 0);
  const QImage cash = iconImage(QIcon(icons::pixmap(icons::cash, theme::ink, 20)));
  const QImage bank = iconImage(QIcon(icons::pixmap(icons::bank, theme::ink, 20)));
  ASSERT_NE(cash, bank);
  for (int i = 0; i < list->count(); ++i) {
    EXPECT_EQ(list->itemData(i).toString().toStdString(), accounts[size_t(i)].id);
    EXPECT_EQ(list->itemText(i), accountName(list, &accounts[size_t(i)]));
    EXPECT_EQ(iconImage(list->itemIcon(i)), i == 0 ? cash : bank) << accounts[size_t(i)].name;
    for (const QIcon::Mode highlighted : {QIcon::Active, QIcon::Selected})
      EXPECT_NE(iconImage(list->itemIcon(i), highlighted), iconImage(list->itemIcon(i)))
          << "the highlighted row draws it light";
  }
  const std::vector<int> steps{1, 1, 1, -1, -1, -1, 1};
  const std::vector<int> expected{1, 2, 2, 1, 0, 0, 1};
  for (size_t k = 0; k < steps.size(); ++k) {
    press(steps[k] > 0 ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(list->currentIndex(), expected[k]) << "step " << k;
    EXPECT_EQ(focused(), list) << "step " << k << ": the focus is on " << nameOf(focused());
  }
  b.shot(shot);  // on the first bank
  press(Qt::Key_Escape);
  ASSERT_TRUE(back()) << "focus on " << nameOf(focused());
  EXPECT_EQ(chip->account(), accounts[0].id) << "Escape picked nothing";
  EXPECT_TRUE(waitFor([] { return ringNotWhole().empty(); })) << ringNotWhole();

  ASSERT_TRUE(open());
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  ASSERT_TRUE(back()) << "picked " << chip->account() << ", focus on " << nameOf(focused());
  EXPECT_EQ(chip->account(), accounts[1].id);
  EXPECT_EQ(chip->text(), QString::fromStdString(accounts[1].name));
  EXPECT_TRUE(waitFor([] { return ringNotWhole().empty(); })) << ringNotWhole();

  // The sheet opens on the account now chosen.
  ASSERT_TRUE(open());
  EXPECT_EQ(list->currentIndex(), 1);
  press(Qt::Key_Escape);
  ASSERT_TRUE(back());
}

// The day book opened from its chip as a Tab onto the chip and Return would, then its date's
// calendar by Return; null where either does not open.
QCalendarWidget* openDayBookCalendar(Shop& b, DateField** dateField = nullptr) {
  b.shell()->setCurrentTab(0);
  settle();
  auto* chip = b.shell()->findChild<QWidget*>(QStringLiteral("dayBookButton"));
  if (!chip) return nullptr;
  chip->setFocus(Qt::TabFocusReason);
  if (!waitFor([&] { return QApplication::focusWidget() == chip; })) return nullptr;
  press(Qt::Key_Return);
  screens::DayBookScreen* day = nullptr;
  if (!waitFor([&] { return (day = b.shownOne<screens::DayBookScreen>()) != nullptr; })) return nullptr;
  settle();
  auto* field = day->findChild<DateField*>(QStringLiteral("dateField"));
  if (!field) return nullptr;
  if (dateField) *dateField = field;
  field->setFocus();
  press(Qt::Key_Return);
  QCalendarWidget* cal = nullptr;
  if (!waitFor([&] { return (cal = b.find<QCalendarWidget>(QStringLiteral("datePicker"))) && cal->isVisible(); }))
    return nullptr;
  settle();
  return cal;
}

}  // namespace

TEST_P(PickersAndLists, TheAccountListOfThePaymentAndExpenseFormsWalksByArrowKeys) {
  Shop b(lang());
  auto* pay = b.open<PaymentForm>(showPaymentForm(b.window(), b.gen(), *b.state().party(b.ravi), -30000));
  ASSERT_NE(pay, nullptr);
  b.type(QStringLiteral("amount"), QStringLiteral("700"));
  const AppLocalizations& t = appLocalizations(lang() == QLatin1String("ml"));
  walkAccountList(b, pay->accountChip(), t.paidWith(), 70000, shotName(QStringLiteral("payment_accounts")));
  b.clickSave();
  ASSERT_TRUE(b.closed()) << b.error(QStringLiteral("amount")).toStdString();
  ASSERT_TRUE(waitFor([&] { return b.state().payments().size() == 1; }));
  EXPECT_EQ(b.state().payments().begin()->accountId.str(), b.state().openAccounts()[1].id);

  auto* spend = b.open<ExpenseForm>(showExpenseForm(b.window(), b.gen()));
  ASSERT_NE(spend, nullptr);
  b.type(QStringLiteral("amount"), QStringLiteral("45"));
  walkAccountList(b, spend->accountChip(), t.paidWith(), 4500, shotName(QStringLiteral("expense_accounts")));

  // Money received from a party: the sheet says so.
  auto* got = b.open<PaymentForm>(showPaymentForm(b.window(), b.gen(), *b.state().party(b.anu), 20000));
  ASSERT_NE(got, nullptr);
  got->accountChip()->setFocus();
  press(Qt::Key_Return);
  QLabel* heading = nullptr;
  ASSERT_TRUE(
      waitFor([&] { return (heading = b.find<QLabel>(QStringLiteral("paidWithHeading"))) && heading->isVisible(); }));
  EXPECT_EQ(heading->text(), t.receivedWith());
  b.shot(shotName(QStringLiteral("payment_received_accounts")));
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return focused() == got->accountChip(); }));
}

TEST_P(PickersAndLists, TheExchangeFormsDropDownsWalkByArrowKeysAndTakeTheThemesLook) {
  Shop b(lang());
  ASSERT_NE(b.open<TransferForm>(showTransferForm(b.window(), b.gen())), nullptr);
  const std::vector<Account> accounts = b.state().openAccounts();
  auto* to = b.find<QComboBox>(QStringLiteral("toAccount"));
  ASSERT_NE(to, nullptr);
  ASSERT_EQ(to->currentData().toString().toStdString(), accounts[1].id);
  QAbstractItemView* view = openList(to);
  press(Qt::Key_Down);
  EXPECT_EQ(view->currentIndex().row(), 2);
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  EXPECT_EQ(view->currentIndex().row(), 0);
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  expectThemed(highlightedRow(view, shotName(QStringLiteral("exchange_to_list"))), "the exchange's To list");
  press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !view->isVisible(); }));
  EXPECT_EQ(to->currentData().toString().toStdString(), accounts[2].id);
  EXPECT_EQ(focused(), to);
}

TEST_P(PickersAndLists, PopupListsAndCalendarsTakeTheThemesLook) {
  Shop b(lang());
  // The sale form's party drop-down.
  ASSERT_NE(b.open<TradeForm>(showNewSale(b.window(), b.gen())), nullptr);
  auto* party = b.find<QComboBox>(QStringLiteral("party"));
  ASSERT_NE(party, nullptr);
  QAbstractItemView* view = openList(party);
  press(Qt::Key_Down);
  expectThemed(highlightedRow(view, shotName(QStringLiteral("sale_party_list"))), "the sale's party list");
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !view->isVisible(); }));

  // The paid-with sheet's account list, opened from the sale of a party.
  party->setCurrentIndex(party->findData(QString::fromStdString(b.ravi)));
  settle();
  auto* chip = b.find(QStringLiteral("accountChip"));
  ASSERT_NE(chip, nullptr);
  chip->setFocus();
  press(Qt::Key_Return);
  QComboBox* account = nullptr;
  ASSERT_TRUE(
      waitFor([&] { return (account = b.find<QComboBox>(QStringLiteral("payAccount0"))) && account->isVisible(); }));
  view = openList(account);
  press(Qt::Key_Down);
  expectThemed(highlightedRow(view, shotName(QStringLiteral("paid_with_list"))), "the paid-with account list");
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !view->isVisible(); }));
  press(Qt::Key_Escape);  // the sheet
  press(Qt::Key_Escape);  // the form
  ASSERT_TRUE(b.closed());

  // The day book's calendar.
  QCalendarWidget* cal = openDayBookCalendar(b);
  ASSERT_NE(cal, nullptr);
  auto* days = cal->findChild<QAbstractItemView*>();
  ASSERT_NE(days, nullptr);
  expectThemed(highlightedRow(days, shotName(QStringLiteral("day_book_calendar"))), "the day book's calendar");
}

TEST_P(PickersAndLists, EscapeFromAPartysPageKeepsThePartiesListOnThatParty) {
  Shop b(lang());
  b.shell()->setCurrentTab(3);
  settle();
  ASSERT_TRUE(walk::tabTo(b.shell(), QStringLiteral("partiesList")));
  auto* list = qobject_cast<QListView*>(focused());
  ASSERT_NE(list, nullptr);
  auto* model = static_cast<trades::RowModel*>(list->model());
  ASSERT_TRUE(waitFor([&] { return model->rowCount() == 3; }));
  for (int row : {1, 2}) {
    press(Qt::Key_Home);
    for (int i = 0; i < row; ++i) press(Qt::Key_Down);
    const std::string opened = model->at(row).billId;
    press(Qt::Key_Return);
    QPointer<screens::PartyScreen> page;
    ASSERT_TRUE(waitFor([&] { return (page = b.shownOne<screens::PartyScreen>()) != nullptr; }));
    settle();
    if (row == 1) b.shot(shotName(QStringLiteral("party_page")));
    if (row == 2) {
      // A payment recorded meanwhile changes the balances: the list is made anew under the page.
      PaymentsInsert p;
      p.partyId = Value<Nullable<std::string>>(Nullable<std::string>(opened));
      test::wait(b.ledger().addPayment(PaymentsCompanion::insert(kCashAccountId, forms::toDateTime(fixedNow()), 1000,
                                                                 PaymentDirection::received, p)));
      ASSERT_TRUE(waitFor([&] { return b.state().payments().size() == 1 && !b.state().reportsPending(); }));
      settle();
    }
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !page || !page->isVisible(); }));
    settle();
    ASSERT_EQ(focused(), list) << "the focus is on " << nameOf(focused());
    ASSERT_TRUE(list->currentIndex().isValid());
    EXPECT_EQ(model->at(list->currentIndex().row()).billId, opened) << "row " << list->currentIndex().row();
    // The keys go on from that party.
    const int at = list->currentIndex().row();
    press(Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), at - 1);
  }
  b.shot(shotName(QStringLiteral("parties_after_escape")));
}

// The day book's calendar, opened by keyboard from its date: a card of the sheet's rounded white,
// the month bar and the days kept off its edge, every day at least a tap target, the chosen day a
// round ink mark; the arrow keys walk the days and Return picks one.
TEST_P(PickersAndLists, TheDayBooksCalendarIsARoundedCardOfRoundDaysTheKeyboardWalks) {
  Shop b(lang());
  DateField* field = nullptr;
  QCalendarWidget* cal = openDayBookCalendar(b, &field);
  ASSERT_NE(cal, nullptr);
  const QDate shownDay = field->date().date();
  Overlay* o = Overlay::of(cal);
  ASSERT_NE(o, nullptr);
  QFrame* card = o->panel();
  b.shot(shotName(QStringLiteral("day_book_calendar_card")));

  // Rounded: the card's corner shows the dimmed screen behind it, its edge between them is white.
  const QImage win = b.window()->grab().toImage();
  const qreal dpr = win.devicePixelRatio();
  auto pixel = [&](QPoint p) { return QColor(win.pixel(int(p.x() * dpr), int(p.y() * dpr))); };
  const QRect cr(card->mapTo(b.window(), QPoint(0, 0)), card->size());
  for (const QPoint corner : {cr.topLeft() + QPoint(2, 2), cr.topRight() + QPoint(-2, 2),
                              cr.bottomLeft() + QPoint(2, -2), cr.bottomRight() + QPoint(-2, -2)})
    EXPECT_NE(pixel(corner), theme::surface) << "a square corner at " << corner.x() << "," << corner.y();
  EXPECT_EQ(pixel(QPoint(cr.center().x(), cr.top() + 2)), theme::surface) << "the card is not white";
  EXPECT_EQ(pixel(QPoint(cr.center().x(), cr.bottom() - 2)), theme::surface) << "the card is not white";

  // The month bar and the days keep off the card's edge, and the days are all shown.
  auto* view = cal->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
  auto* bar = cal->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
  ASSERT_TRUE(view && bar);
  for (QWidget* part : {static_cast<QWidget*>(view), bar}) {
    const QRect r(part->mapTo(card, QPoint(0, 0)), part->size());
    EXPECT_TRUE(card->rect().adjusted(8, 8, -8, -8).contains(r))
        << nameOf(part) << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << " in a card of "
        << card->width() << "x" << card->height();
  }
  for (int i = 0; i < 7; ++i) {
    EXPECT_GE(view->columnWidth(i), CalendarPicker::kDaySize) << "column " << i;
    EXPECT_GE(view->rowHeight(i), CalendarPicker::kDaySize) << "row " << i;
  }

  // The chosen day: an ink mark with white round it inside its cell, not a filled square.
  auto chosenLook = [&] {
    const QImage days = view->viewport()->grab().toImage();
    const qreal d = days.devicePixelRatio();
    const QRect r = view->visualRect(view->currentIndex());
    auto at = [&](QPoint p) { return QColor(days.pixel(int(p.x() * d), int(p.y() * d))); };
    // Below the day's number, inside its mark.
    EXPECT_EQ(at(r.center() + QPoint(0, 12)), theme::ink) << "the chosen day is not marked in ink";
    EXPECT_EQ(at(r.topLeft() + QPoint(1, 1)), theme::surface) << "the chosen day's mark is square";
    EXPECT_EQ(at(r.bottomRight() - QPoint(1, 1)), theme::surface) << "the chosen day's mark is square";
  };
  EXPECT_EQ(cal->selectedDate(), shownDay);
  chosenLook();

  // The keyboard walk: Left a day back, Up a week back, Return picks and the day book shows it.
  press(Qt::Key_Left);
  press(Qt::Key_Up);
  const QDate want = shownDay.addDays(-8);
  EXPECT_EQ(cal->selectedDate(), want);
  settle();
  chosenLook();
  press(Qt::Key_Return);
  QPointer<QCalendarWidget> open(cal);
  ASSERT_TRUE(waitFor([&] { return !open || !open->isVisible(); }));
  EXPECT_EQ(field->date().date(), want);
}

INSTANTIATE_TEST_SUITE_P(Languages, PickersAndLists, ::testing::Values("en", "ml"));
