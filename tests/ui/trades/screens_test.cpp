// The trades screen, the parties screen and the party page on a real book: order, day groups,
// the selection rule, trimming, balances, the blocked delete and the statement's file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "../forms/forms_fixture.h"
#include "logic/business_cubit.h"
#include "logic/period_cubit.h"
#include "ui/controls/amount_text.h"
#include "ui/controls/balance_text.h"
#include "ui/controls/stat_tile.h"
#include "ui/file_services.h"
#include "ui/home_shell.h"
#include "ui/screens/parties_screen.h"
#include "ui/screens/party_screen.h"
#include "ui/screens/trades_screen.h"
#include "ui/snack_host.h"

using namespace kestrava;
using namespace kestrava::screens;
using namespace kestrava::forms;
using namespace kestrava::testing;
using kestrava::trades::RowData;

namespace {

// Days before the program's today, which is the book's fixed clock's.
DateTime ago(int daysAgo, int hour) {
  return forms::toDateTime(QDateTime(forms::now().date().addDays(-daysAgo), QTime(hour, 0)));
}

std::string bill(FormsBook& b, TradeKind kind, DateTime date, std::optional<std::string> party,
                 std::vector<std::pair<std::string, double>> lines, int64_t rate = 1000, Paise paid = 0) {
  BillsInsert opt;
  if (party) opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(*party));
  std::vector<TradesCompanion> rows;
  for (const auto& [item, kg] : lines) rows.push_back(TradesCompanion::insert(std::string(), item, kg, rate));
  std::vector<AccountAmount> pay;
  if (paid > 0) pay.push_back({kCashAccount, paid});
  const std::string id = test::wait(b.ledger().addBill(BillsCompanion::insert(kind, date, opt), rows, pay));
  EXPECT_TRUE(waitFor([&] {
    return b.state().bill(id) && b.state().linesOf(id).size() == lines.size() && !b.state().reportsPending();
  }));
  QCoreApplication::processEvents();  // the screens take the reports
  return id;
}

// Pictures of these screens go to <build>/screenshots/trades/.
void tradesShot(FormsBook& b, const QString& name) {
  QDir().mkpath(QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots/trades"));
  b.shot(QStringLiteral("trades/") + name);
}

void allTime(FormsBook& b) { b.gen().period().select(PeriodType::all); }

// Makes the tab holding `screen` the home shell's current one, as its rail or bar does.
void showTab(QWidget* screen) {
  auto* shell = screen->window()->findChild<HomeShell*>();
  ASSERT_NE(shell, nullptr);
  for (int i = 0; i < 5 && !screen->isVisible(); ++i) shell->setCurrentTab(i);
  ASSERT_TRUE(screen->isVisible());
  QCoreApplication::processEvents();
}

// The trades tab, shown: a hidden screen builds only when it is shown.
TradesScreen* shownTradesTab(FormsBook& b) {
  auto* s = b.window()->findChild<TradesScreen*>();
  EXPECT_NE(s, nullptr);
  if (s) showTab(s);
  return s;
}

std::vector<RowData::Kind> kinds(const trades::RowModel* m) {
  std::vector<RowData::Kind> out;
  for (const RowData& r : m->rows()) out.push_back(r.kind);
  return out;
}

}  // namespace

TEST(TradesScreen, NewestFirstUnderDayHeadersWithSaleLinesAndKindChips) {
  FormsBook b(QSize(1280, 720));
  allTime(b);
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  const std::string ravi = b.addParty("Ravi");
  const std::string older = bill(b, TradeKind::purchase, ago(1, 9), ravi, {{onion, 50}});
  // Same day: the bill created later stands first although its time is earlier.
  const std::string first = bill(b, TradeKind::sale, ago(0, 15), std::nullopt, {{onion, 2}});
  const std::string later = bill(b, TradeKind::sale, ago(0, 8), ravi, {{onion, 1}, {onion, 2}, {onion, 3}}, 1000, 1000);
  TradesScreen* s = shownTradesTab(b);
  ASSERT_NE(s, nullptr);
  using K = RowData;
  EXPECT_EQ(kinds(s->model()),
            (std::vector<RowData::Kind>{K::header, K::line, K::line, K::line, K::line, K::header, K::bill}));
  const auto& rows = s->model()->rows();
  EXPECT_EQ(rows[1].billId, later);
  EXPECT_EQ(rows[4].billId, first);
  EXPECT_EQ(rows[6].billId, older);
  // Only the last line of a bill carries the pending amount and the paid-now text.
  EXPECT_TRUE(rows[1].trailing2.isEmpty());
  EXPECT_EQ(rows[3].trailing2, QString::fromUtf8("Pending ₹50"));
  EXPECT_TRUE(rows[3].subtitle.join('|').contains(QStringLiteral("Paid now")));
  QTest::mouseClick(b.find<PillChip>(QStringLiteral("chipPurchase")), Qt::LeftButton);
  EXPECT_EQ(kinds(s->model()), (std::vector<RowData::Kind>{K::header, K::bill}));
  QTest::mouseClick(b.find<PillChip>(QStringLiteral("chipAll")), Qt::LeftButton);
  EXPECT_EQ(s->model()->rowCount(), 7);
  // Each row's height is known before the row is built, and agrees with the built row.
  s->tap(6);  // the purchase expanded
  std::vector<int> before;
  for (int i = 0; i < s->model()->rowCount(); ++i) before.push_back(s->model()->linesAt(i));
  const auto built = s->model()->rows();
  for (size_t i = 0; i < built.size(); ++i)
    EXPECT_EQ(before[i],
              built[i].kind == RowData::header ? trades::RowModel::kHeaderLines : int(built[i].subtitle.size()))
        << i;
  EXPECT_TRUE(built[6].expanded);
}

// A list longer than the screen makes at once: the newest bills come first and the older ones
// in steps, ending in the very rows made in one go; a new book state keeps the listed rows (and
// the keyboard's place) until the new ones are all made.
TEST(TradesScreen, ALongListIsMadeInStepsToTheSameRows) {
  FormsBook b(QSize(1280, 720));
  allTime(b);
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  const std::string ravi = b.addParty("Ravi");
  // Bills over several days, not written in date order, some of one day written out of time order.
  bill(b, TradeKind::sale, ago(2, 10), ravi, {{onion, 1}, {onion, 2}}, 1000, 500);
  bill(b, TradeKind::purchase, ago(5, 9), ravi, {{onion, 40}});
  bill(b, TradeKind::sale, ago(0, 16), std::nullopt, {{onion, 3}});
  bill(b, TradeKind::purchase, ago(2, 8), std::nullopt, {{onion, 10}, {onion, 12}});
  bill(b, TradeKind::sale, ago(0, 7), ravi, {{onion, 4}, {onion, 5}, {onion, 6}});
  bill(b, TradeKind::purchase, ago(9, 11), ravi, {{onion, 20}});
  bill(b, TradeKind::sale, ago(5, 18), std::nullopt, {{onion, 7}});
  bill(b, TradeKind::purchase, ago(0, 12), ravi, {{onion, 30}});
  TradesScreen* whole = shownTradesTab(b);
  ASSERT_NE(whole, nullptr);
  EXPECT_FALSE(whole->filling());
  const auto expected = whole->model()->rows();
  ASSERT_EQ(expected.size(), 15u);

  QWidget host;
  auto* stepped = new TradesScreen(b.gen(), &host);
  host.resize(b.window()->size());
  host.show();  // a screen follows the book while it is shown
  struct {
    const char* name;
    TradesScreen::Steps steps;
  } cases[] = {
      {"one bill at a time", {2, 1, 1, 1}},
      {"chunks of three, rows made two bills a step", {3, 3, 2, 4}},
      {"all older bills in one chunk", {1, 100, 100, 100}},
  };
  for (const auto& c : cases) {
    stepped->setSteps(c.steps);
    EXPECT_TRUE(stepped->filling()) << c.name;
    EXPECT_LT(stepped->model()->rowCount(), int(expected.size())) << c.name;
    ASSERT_TRUE(waitFor([&] { return !stepped->filling(); })) << c.name;
    EXPECT_EQ(stepped->model()->rows(), expected) << c.name;
  }

  // The keyboard on the last line of the day-2 sale; then a new bill on the oldest day.
  int place = -1;
  for (int i = 0; i < stepped->model()->rowCount(); ++i)
    if (stepped->model()->at(i).kind == RowData::line &&
        stepped->model()->at(i).subtitle.join('|').contains("Paid now"))
      place = i;
  ASSERT_GE(place, 0);
  const RowData keep = stepped->model()->at(place);
  stepped->list()->setCurrentIndex(stepped->model()->index(place));
  stepped->setSteps({2, 1, 1, 1});
  ASSERT_TRUE(waitFor([&] { return !stepped->filling(); }));
  EXPECT_EQ(stepped->list()->currentIndex().row(), place);  // placed again once its row came
  const int before = stepped->model()->rowCount();
  bool sawFill = false;
  int rowsMeanwhile = -1;
  // Connected after the screen's own handler, so this runs right after its rebuild.
  const auto seen = QObject::connect(&b.ledger(), &StateHolderBase::changed, stepped, [&] {
    if (sawFill || !stepped->filling()) return;
    sawFill = true;
    rowsMeanwhile = stepped->model()->rowCount();
  });
  bill(b, TradeKind::purchase, ago(9, 15), std::nullopt, {{onion, 5}});
  QObject::disconnect(seen);
  EXPECT_TRUE(sawFill);
  EXPECT_EQ(rowsMeanwhile, before);  // the listed rows stay meanwhile
  ASSERT_TRUE(waitFor([&] { return !stepped->filling(); }));
  EXPECT_EQ(stepped->model()->rows(), whole->model()->rows());
  EXPECT_EQ(stepped->model()->rowCount(), before + 1);
  const QModelIndex now = stepped->list()->currentIndex();
  ASSERT_TRUE(now.isValid());
  EXPECT_EQ(stepped->model()->at(now.row()).lineId, keep.lineId);
}

namespace {

// The rows a screen makes at once from the book's state now, with the purchase `open` opened.
std::vector<RowData> listedAtOnce(FormsBook& b, const std::string& open = std::string()) {
  QWidget h;
  h.resize(b.window()->size());
  auto* t = new TradesScreen(b.gen(), &h);
  h.show();
  EXPECT_FALSE(t->filling());
  for (int i = 0; !open.empty() && i < t->model()->rowCount(); ++i)
    if (t->model()->at(i).billId == open) t->tap(i);
  return t->model()->rows();
}

// A screen in `host` that lists any book as a long one, once its first list is made.
TradesScreen* listingElsewhere(FormsBook& b, QWidget& host) {
  auto* far = new TradesScreen(b.gen(), &host);
  host.resize(b.window()->size());
  host.show();
  TradesScreen::Steps steps;
  steps.listElsewhereFrom = 0;  // any book counts as long
  far->setSteps(steps);
  EXPECT_TRUE(waitFor([&] { return !far->filling(); }));
  return far;
}

}  // namespace

// On a long book the bills are picked and ordered, and the book's per-bill tables made, on another
// thread: the interface thread neither makes them nor drops the listed rows (or the keyboard's
// place) meanwhile, and of states that come while they are made the last is listed.
TEST(TradesScreen, OnALongBookTheListWaitsForTablesMadeElsewhere) {
  FormsBook b(QSize(1280, 720));
  allTime(b);
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  const std::string ravi = b.addParty("Ravi");
  for (int i = 0; i < 16; ++i) {
    std::vector<std::pair<std::string, double>> lines;
    for (int k = 0; k <= i % 3; ++k) lines.push_back({onion, 1.0 + i + k});
    bill(b, i % 3 ? TradeKind::sale : TradeKind::purchase, ago(i % 5, 8 + i % 9),
         i % 2 ? std::optional<std::string>(ravi) : std::nullopt, lines, 1000, i % 4 ? 0 : 500);
  }
  QWidget host;
  TradesScreen* far = listingElsewhere(b, host);
  ASSERT_EQ(far->model()->rows(), listedAtOnce(b));
  const int place = 5;
  const RowData keep = far->model()->at(place);
  far->list()->setCurrentIndex(far->model()->index(place));

  struct Meanwhile {
    bool seen = false, filling = false, tablesHere = true;
    int rows = -1;
  } meanwhile;
  const int before = far->model()->rowCount();
  // Connected after the screen's own handler, so this runs right after its rebuild.
  const auto watch = QObject::connect(&b.ledger(), &StateHolderBase::changed, far, [&] {
    if (meanwhile.seen || b.state().bills().size() != 17) return;
    meanwhile = {true, far->filling(), b.state().billTablesReady(), far->model()->rowCount()};
  });
  bill(b, TradeKind::purchase, ago(7, 7), ravi, {{onion, 9}});
  QObject::disconnect(watch);
  ASSERT_TRUE(meanwhile.seen);
  EXPECT_TRUE(meanwhile.filling);
  EXPECT_FALSE(meanwhile.tablesHere);
  EXPECT_EQ(meanwhile.rows, before);
  ASSERT_TRUE(waitFor([&] { return !far->filling(); }));
  EXPECT_TRUE(b.state().billTablesReady());
  EXPECT_EQ(far->model()->rowCount(), before + 2);  // a new day's header and the bill
  EXPECT_EQ(far->model()->rows(), listedAtOnce(b));
  const QModelIndex now = far->list()->currentIndex();
  ASSERT_TRUE(now.isValid());
  EXPECT_EQ(far->model()->at(now.row()).lineId, keep.lineId);
  EXPECT_EQ(far->model()->at(now.row()).billId, keep.billId);

  // Two writes back to back: the second state may come while the first one's tables are made.
  for (int i = 0; i < 2; ++i)
    test::wait(b.ledger().addBill(BillsCompanion::insert(TradeKind::sale, ago(0, 20 + i), BillsInsert{}),
                                  {TradesCompanion::insert(std::string(), onion, 2.0 + i, 1200)}, {}));
  ASSERT_TRUE(waitFor([&] { return b.state().bills().size() == 19 && !far->filling(); }));
  EXPECT_EQ(far->model()->rowCount(), before + 4);
  EXPECT_EQ(far->model()->rows(), listedAtOnce(b));

  // A kind chip lists that kind's bills once they are picked; a selected bill deleted meanwhile
  // leaves the selection.
  QTest::mouseClick(far->findChild<PillChip*>(QStringLiteral("chipPurchase")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !far->filling(); }));
  int purchases = 0;
  for (const Bill& x : b.state().bills()) purchases += x.kind == TradeKind::purchase;
  std::vector<std::string> listed;
  for (const RowData& r : far->model()->rows()) {
    EXPECT_NE(r.kind, RowData::line);
    if (r.kind == RowData::bill) listed.push_back(r.billId);
  }
  ASSERT_EQ(int(listed.size()), purchases);
  // The two newest walk-in purchases (both on today, with another purchase that stays).
  std::vector<std::string> walkIns;
  for (const std::string& id : listed)
    if (!b.state().bill(id)->partyId && walkIns.size() < 2) walkIns.push_back(id);
  ASSERT_EQ(walkIns.size(), 2u);
  far->toggle(walkIns[0]);
  far->toggle(walkIns[1]);
  ASSERT_EQ(far->selection().size(), 2u);
  const int rowsBefore = far->model()->rowCount();
  test::wait(b.ledger().deleteBill(walkIns[0]));
  ASSERT_TRUE(waitFor([&] { return b.state().bills().size() == 18 && !far->filling(); }));
  EXPECT_EQ(far->selection(), (std::vector<std::string>{walkIns[1]}));
  EXPECT_EQ(far->model()->rowCount(), rowsBefore - 1);
}

// A short period on a long book gets tables of its own bills only (a day's, not the book's, are
// kept with the state), its rows as a screen makes them at once, purchases opened among them; a
// period of most of the book gets the whole-book tables in their place.
TEST(TradesScreen, OnALongBookAShortPeriodKeepsTablesOfItsBillsAlone) {
  FormsBook b(QSize(1280, 720));
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  const std::string ravi = b.addParty("Ravi");
  std::string opened;
  for (int i = 0; i < 70; ++i) {
    const int day = i < 16 ? 0 : 1 + i % 9;  // 16 of the bills today
    std::vector<std::pair<std::string, double>> lines;
    for (int k = 0; k <= i % 3; ++k) lines.push_back({onion, 1.0 + i + k});
    const std::string id = bill(b, i % 3 ? TradeKind::sale : TradeKind::purchase, ago(day, 8 + i % 9),
                                i % 2 ? std::optional<std::string>(ravi) : std::nullopt, lines, 1000, i % 4 ? 0 : 500);
    if (i == 3) opened = id;
  }
  b.gen().period().select(PeriodType::today);
  QWidget host;
  TradesScreen* far = listingElsewhere(b, host);
  const LedgerState::BillTables tables = b.state().billTables();
  ASSERT_TRUE(tables.lines && tables.payments);
  EXPECT_FALSE(tables.lines->whole);
  EXPECT_FALSE(b.state().billTablesReady());
  EXPECT_EQ(tables.lines->begin.size(), 16u + 1);  // a run for each of today's bills
  EXPECT_TRUE(far->model()->rows() == listedAtOnce(b));
  // A purchase opened shows its lines from them.
  int row = -1;
  for (int i = 0; i < far->model()->rowCount(); ++i)
    if (far->model()->at(i).billId == opened) row = i;
  ASSERT_GE(row, 0);
  const qsizetype closed = far->model()->at(row).subtitle.size();
  far->tap(row);
  ASSERT_TRUE(waitFor([&] { return !far->filling(); }));
  const std::vector<RowData> shown = far->model()->rows();
  EXPECT_EQ(shown[size_t(row)].subtitle.size(), closed + 1);  // its one line
  EXPECT_TRUE(shown == listedAtOnce(b, opened));

  allTime(b);
  ASSERT_TRUE(waitFor([&] { return !far->filling(); }));
  EXPECT_TRUE(b.state().billTablesReady());
  EXPECT_TRUE(far->model()->rows() == listedAtOnce(b, opened));
}

TEST(TradesScreen, SelectionRuleCountTotalTrimmingAndBack) {
  FormsBook b(QSize(1280, 720));
  allTime(b);
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  const std::string ravi = b.addParty("Ravi");
  const std::string a = bill(b, TradeKind::purchase, ago(0, 9), std::nullopt, {{onion, 10}});
  const std::string c = bill(b, TradeKind::purchase, ago(0, 10), std::nullopt, {{onion, 5}});
  const std::string other = bill(b, TradeKind::purchase, ago(0, 11), ravi, {{onion, 5}});
  const std::string sale = bill(b, TradeKind::sale, ago(0, 12), std::nullopt, {{onion, 1}, {onion, 2}});
  TradesScreen* s = shownTradesTab(b);
  s->toggle(a);
  s->toggle(c);  // two walk-in purchases go together
  EXPECT_EQ(s->selection(), (std::vector<std::string>{a, c}));
  EXPECT_EQ(b.find<QLabel>(QStringLiteral("pickedTotal"))->text(), QString::fromUtf8("2 selected · ₹150"));
  s->toggle(other);  // another party
  s->toggle(sale);   // another kind
  EXPECT_EQ(s->selection().size(), 2u);
  EXPECT_NE(b.find(QStringLiteral("sameReceiptSnack")), nullptr);
  // In selection mode a tap on a row toggles its bill.
  int rowOfC = -1;
  for (int i = 0; i < s->model()->rowCount(); ++i)
    if (s->model()->at(i).billId == c) rowOfC = i;
  s->tap(rowOfC);
  EXPECT_EQ(s->selection(), (std::vector<std::string>{a}));
  // A deleted bill leaves the selection at once; so does a back request.
  s->toggle(c);
  test::wait(b.ledger().deleteBill(c));
  ASSERT_TRUE(waitFor([&] { return s->selection().size() == 1; }));
  s->setFocus();
  QTest::keyClick(s, Qt::Key_Escape);
  EXPECT_TRUE(s->selection().empty());
  EXPECT_TRUE(b.find(QStringLiteral("chipAll"))->isVisibleTo(s));
}

// The row of `billId` (its first row when a sale has several).
int firstRowOfBill(TradesScreen* s, const std::string& billId) {
  for (int i = 0; i < s->model()->rowCount(); ++i)
    if (s->model()->at(i).kind != RowData::header && s->model()->at(i).billId == billId) return i;
  return -1;
}

// Puts the list's current row on `row` with the keyboard and opens its actions with the menu key.
void menuOn(TradesScreen* s, int row) {
  QListView* list = s->list();
  list->setFocus(Qt::TabFocusReason);
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = list->currentIndex().row(); i < row; ++i) QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->currentIndex().row(), row);
  QTest::keyClick(list, Qt::Key_Menu);
}

TEST(TradesScreen, KeyboardSelectsAWholeSaleAndPeriodOrTabChangesTrimTheSelection) {
  FormsBook b(QSize(1280, 720));
  allTime(b);
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  const std::string ravi = b.addParty("Ravi");
  const std::string old = bill(b, TradeKind::sale, ago(10, 9), ravi, {{onion, 1}});
  const std::string sale = bill(b, TradeKind::sale, ago(0, 9), ravi, {{onion, 1}, {onion, 2}, {onion, 3}});
  TradesScreen* s = shownTradesTab(b);
  showTab(s);
  b.window()->activateWindow();
  // The menu key on the middle line of the sale offers Select; it selects the whole bill.
  menuOn(s, firstRowOfBill(s, sale) + 1);
  QWidget* select = nullptr;
  ASSERT_TRUE(waitFor([&] { return (select = b.find(QStringLiteral("selectBill"))) && select->isVisible(); }));
  QTest::mouseClick(select, Qt::LeftButton);
  ASSERT_TRUE(b.closed());
  EXPECT_EQ(s->selection(), (std::vector<std::string>{sale}));
  EXPECT_EQ(b.find<QLabel>(QStringLiteral("pickedTotal"))->text(), QString::fromUtf8("1 selected · ₹60"));
  // In selection mode Enter on another line of the same bill unselects it; the chips come back.
  QListView* list = s->list();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(s->selection().empty());
  EXPECT_TRUE(b.find(QStringLiteral("chipAll"))->isVisibleTo(s));
  // A bill that leaves the period leaves the selection, count and total at once.
  s->toggle(sale);
  s->toggle(old);
  ASSERT_EQ(s->selection().size(), 2u);
  b.gen().period().select(PeriodType::today);
  ASSERT_TRUE(waitFor([&] { return s->selection().size() == 1; }));
  EXPECT_EQ(b.find<QLabel>(QStringLiteral("pickedTotal"))->text(), QString::fromUtf8("1 selected · ₹60"));
  tradesShot(b, QStringLiteral("trades_screen_selection_en_1280x720"));
  // Another tab and back: the chips, no selection.
  showTab(b.find(QStringLiteral("PartiesScreen")));
  showTab(s);
  EXPECT_TRUE(s->selection().empty());
  EXPECT_TRUE(b.find(QStringLiteral("chipAll"))->isVisibleTo(s));
  // An empty kind shows the empty card and no hint; the chips stay.
  QTest::mouseClick(b.find<PillChip>(QStringLiteral("chipPurchase")), Qt::LeftButton);
  EXPECT_EQ(s->model()->rowCount(), 0);
  EXPECT_FALSE(s->list()->isVisibleTo(s));
  EXPECT_TRUE(b.find(QStringLiteral("chipSale"))->isVisibleTo(s));
}

TEST(TradesScreen, ALineDeleteTheBookRefusesIsShown) {
  FormsBook b(QSize(1280, 720));
  allTime(b);
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  const std::string sale = bill(b, TradeKind::sale, ago(0, 12), std::nullopt, {{onion, 1}, {onion, 2}});
  TradesScreen* s = shownTradesTab(b);
  showTab(s);
  b.window()->activateWindow();
  // Another program has deleted the bill but left its lines: the delete is refused.
  b.second()->execute("UPDATE bills SET deleted_at = updated_at WHERE id = ?", {sale});
  menuOn(s, firstRowOfBill(s, sale));
  QWidget* del = nullptr;
  ASSERT_TRUE(waitFor([&] { return (del = b.find(QStringLiteral("entryDelete"))) && del->isVisible(); }));
  QTest::mouseClick(del, Qt::LeftButton);
  ASSERT_TRUE(b.answer(true));
  ASSERT_TRUE(waitFor([&] { return currentSnack(b.window()) != nullptr; }));
  EXPECT_EQ(currentSnack(b.window())->text(), QStringLiteral("This entry could not be deleted"));
  EXPECT_EQ(b.count("trades"), 2);
}

TEST(TradesScreen, DeletingOneLineOfASaleKeepsTheOthers) {
  FormsBook b(QSize(1280, 720));
  allTime(b);
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  const std::string sale = bill(b, TradeKind::sale, ago(0, 12), std::nullopt, {{onion, 1}, {onion, 2}}, 1000, 3000);
  TradesScreen* s = shownTradesTab(b);
  showTab(s);
  s->longPress(1);
  QWidget* del = nullptr;
  ASSERT_TRUE(waitFor([&] { return (del = b.find(QStringLiteral("entryDelete"))) && del->isVisible(); }));
  QTest::mouseClick(del, Qt::LeftButton);
  ASSERT_TRUE(b.answer(true));
  ASSERT_TRUE(waitFor([&] { return b.count("trades") == 1; }));
  EXPECT_EQ(b.count("bills"), 1);
  EXPECT_EQ(b.count("payments"), 1);
  ASSERT_TRUE(waitFor([&] { return s->model()->rowCount() == 2; }));
  (void)sale;
}

TEST(PartiesScreen, LargestBalancesFirstAndTheBlockedDelete) {
  FormsBook b(QSize(1280, 720));
  const std::string p300 = b.addParty("Anu", 30000);
  const std::string p500 = b.addParty("Ravi", 50000);
  const std::string m800 = b.addParty("Shaji", -80000);
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  bill(b, TradeKind::sale, ago(0, 9), p300, {{onion, 0}});
  auto* s = b.window()->findChild<PartiesScreen*>();
  ASSERT_NE(s, nullptr);
  showTab(s);
  ASSERT_TRUE(waitFor([&] { return s->model()->rowCount() == 3; }));
  EXPECT_EQ(s->model()->at(0).billId, m800);
  EXPECT_EQ(s->model()->at(1).billId, p500);
  EXPECT_EQ(s->model()->at(2).billId, p300);
  EXPECT_EQ(s->model()->at(0).trailing2, QStringLiteral("You owe"));
  EXPECT_EQ(s->receiveTile()->amountText()->amount(), 80000);
  EXPECT_EQ(s->payTile()->amountText()->amount(), 80000);
  s->longPress(2);
  QWidget* del = nullptr;
  ASSERT_TRUE(waitFor([&] { return (del = b.find(QStringLiteral("entryDelete"))) && del->isVisible(); }));
  QTest::mouseClick(del, Qt::LeftButton);
  ASSERT_TRUE(waitFor(
      [&] { return b.confirmText() == QStringLiteral("This party has trades or payments. Delete those first."); }));
  ASSERT_TRUE(b.answer(true));
  EXPECT_EQ(b.count("parties"), 3);
}

TEST(PartiesScreen, SubtitlesLettersAndTheEmptyBook) {
  FormsBook b(QSize(1280, 720));
  auto* s = b.window()->findChild<PartiesScreen*>();
  ASSERT_NE(s, nullptr);
  showTab(s);
  EXPECT_EQ(s->model()->rowCount(), 0);
  EXPECT_EQ(s->receiveTile()->amountText()->amount(), 0);
  EXPECT_EQ(s->payTile()->amountText()->amount(), 0);
  EXPECT_FALSE(s->list()->isVisibleTo(s));
  struct Case {
    std::string name, phone, place;
    QString subtitle, letter;
  } cases[] = {
      {"Anu", "9847000000", "", QStringLiteral("9847000000"), QStringLiteral("A")},
      {"Biju", "", "", QString(), QStringLiteral("B")},
      {"Chandran", "9847111111", "Kochi", QString::fromUtf8("Kochi · 9847111111"), QStringLiteral("C")},
      {"ക്ഷേമ", "", "Aluva", QStringLiteral("Aluva"), QString::fromUtf8("ക്ഷേ")},
  };
  for (const Case& c : cases) {
    PartiesInsert opt;
    opt.phone = Value<std::string>(c.phone);
    opt.place = Value<std::string>(c.place);
    test::wait(b.ledger().addParty(PartiesCompanion::insert(c.name, opt)));
  }
  ASSERT_TRUE(waitFor([&] { return s->model()->rowCount() == 4; }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = s->model()->rows();
    const auto it =
        std::find_if(rows.begin(), rows.end(), [&](const RowData& r) { return r.title.toStdString() == c.name; });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(it->subtitle.join('|'), c.subtitle);
    EXPECT_EQ(it->letter, c.letter);
    EXPECT_EQ(it->trailing2, QStringLiteral("Settled"));
  }
}

TEST(PartyPage, AllTimeBalanceAgainstThePeriodAndOpeningLast) {
  FormsBook b(QSize(1280, 720));
  const std::string ravi = b.addParty("Ravi", 10000);
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  bill(b, TradeKind::sale, ago(3, 9), ravi, {{onion, 2}});                    // before today: opening
  bill(b, TradeKind::sale, ago(0, 9), ravi, {{onion, 1}, {onion, 4}}, 1000);  // today
  b.gen().period().select(PeriodType::today);
  PartyScreen* page = openPartyPage(b.window(), b.gen(), ravi);
  ASSERT_TRUE(waitFor([&] { return page->isVisible(); }));
  EXPECT_EQ(page->balanceText()->amountText(), QString::fromUtf8("₹170"));  // 100 + 20 + 50
  const auto& rows = page->model()->rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].kind, RowData::line);
  EXPECT_EQ(rows[2].kind, RowData::opening);
  EXPECT_EQ(rows[2].trailing, QString::fromUtf8("₹120"));
  EXPECT_TRUE(rows[1].subtitle.join('|').contains(QString::fromUtf8("Balance: ₹170")));
  EXPECT_FALSE(rows[0].subtitle.join('|').contains(QStringLiteral("Balance")));
  tradesShot(b, QStringLiteral("party_page_today_en_1280x720"));
  page->setFocus();
  QTest::keyClick(page, Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return b.window()->findChild<PartyScreen*>() == nullptr; }));
}

TEST(PartyPage, PaymentsInTheLedgerAndTheTopBarDelete) {
  FormsBook b(QSize(1280, 720));
  b.gen().period().select(PeriodType::today);
  const std::string ravi = b.addParty("Ravi");
  const std::string anu = b.addParty("Anu");
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  bill(b, TradeKind::sale, ago(0, 9), ravi, {{onion, 10}});  // ₹100 owed
  PaymentsInsert opt;
  opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(ravi));
  opt.note = Value<std::string>("part");
  test::wait(b.ledger().addPayment(
      PaymentsCompanion::insert(kCashAccount, ago(0, 11), 4000, PaymentDirection::received, opt)));
  // Dated after today: outside the period, but in the all-time balance.
  test::wait(b.ledger().addPayment(
      PaymentsCompanion::insert(kCashAccount, ago(-2, 11), 1000, PaymentDirection::received, opt)));
  ASSERT_TRUE(waitFor([&] { return b.state().payments().size() == 2; }));
  PartyScreen* page = openPartyPage(b.window(), b.gen(), ravi);
  ASSERT_TRUE(waitFor([&] { return page->isVisible(); }));
  // The all-time balance comes with the reports, which may follow the page's first build.
  EXPECT_TRUE(waitFor([&] { return page->balanceText()->amountText() == QString::fromUtf8("₹50"); }))
      << page->balanceText()->amountText().toStdString();
  const auto rows = page->model()->rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].kind, RowData::payment);
  EXPECT_EQ(rows[0].title, QStringLiteral("Received"));
  EXPECT_EQ(rows[0].trailing, QString::fromUtf8("₹40"));
  EXPECT_TRUE(rows[0].subtitle.join('|').endsWith(QString::fromUtf8("Cash · part|Balance: ₹60")));
  // Ravi has a bill: the delete is refused with the reason, and the page stays.
  QTest::mouseClick(b.find<QToolButton>(QStringLiteral("deleteParty")), Qt::LeftButton);
  ASSERT_TRUE(waitFor(
      [&] { return b.confirmText() == QStringLiteral("This party has trades or payments. Delete those first."); }));
  ASSERT_TRUE(b.answer(true));
  EXPECT_EQ(b.count("parties"), 2);
  EXPECT_TRUE(page->isVisible());
  QPointer<PartyScreen> first(page);
  page->setFocus();
  QTest::keyClick(page, Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return first.isNull(); }));
  // Anu has nothing: confirmed, the party goes and so does its page.
  QPointer<PartyScreen> other = openPartyPage(b.window(), b.gen(), anu);
  ASSERT_TRUE(waitFor([&] { return other && other->isVisible(); }));
  QTest::mouseClick(other->findChild<QToolButton*>(QStringLiteral("deleteParty")), Qt::LeftButton);
  ASSERT_TRUE(b.answer(true));
  ASSERT_TRUE(waitFor([&] { return other.isNull(); }));
  EXPECT_EQ(b.count("parties"), 1);
}

TEST(PartyPage, StatementFileNames) {
  struct Case {
    QString in, out;
  } cases[] = {
      {QStringLiteral("Statement - A/B: C.pdf"), QStringLiteral("Statement - AB C.pdf")},
      {QStringLiteral("Statement - \tRavi\n  K .pdf"), QStringLiteral("Statement - Ravi K.pdf")},
      {QStringLiteral("Statement - Ravi\x01\x1f.pdf"), QStringLiteral("Statement - Ravi.pdf")},
      {QStringLiteral("Statement - Ravi. . ..pdf"), QStringLiteral("Statement - Ravi.pdf")},
      {QStringLiteral("<>|?*.pdf"), QStringLiteral("Statement.pdf")},
      {QStringLiteral(" .pdf"), QStringLiteral("Statement.pdf")},
      {QStringLiteral(""), QStringLiteral("Statement.pdf")},
      {QStringLiteral("Statement - ") + QString(200, QLatin1Char('x')) + QStringLiteral(".pdf"),
       QStringLiteral("Statement - ") + QString(84, QLatin1Char('x')) + QStringLiteral(".pdf")},
      {QString::fromUtf8("സ്റ്റേറ്റ്മെന്റ് - രവി.pdf"), QString::fromUtf8("സ്റ്റേറ്റ്മെന്റ് - രവി.pdf")},
  };
  for (const Case& c : cases) EXPECT_EQ(safeStatementFileName(c.in), c.out) << c.in.toStdString();
  // A cut never leaves half of a character written as two code units.
  QString emoji;
  for (int i = 0; i < 60; ++i) emoji += QString::fromUtf8("😀");
  const QString cut = safeStatementFileName(emoji + QStringLiteral(".pdf"));
  EXPECT_LE(cut.size(), 100);
  EXPECT_FALSE(cut.left(cut.size() - 4).back().isHighSurrogate());
}

namespace {

// The desktop's save service with the dialog answered: writes each offer into a folder under its
// own name, or fails as a full disk would.
class SaveIntoFolder : public ShareService {
 public:
  QString folder;
  bool fail = false;
  std::vector<SharedFile> offered;
  QCoro::Task<std::optional<QString>> share(QWidget*, SharedFile file) override {
    offered.push_back(file);
    if (fail) throw FileServiceError("disk full");
    const QString path = QDir(folder).filePath(file.fileName);
    writeSharedFile(file, path);
    std::optional<QString> saved = path;
    co_return saved;
  }
};

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(PartyPage, SharingWritesTheStatementAndAsksForTheBusinessNameFirst) {
  QTemporaryDir out;
  auto save = std::make_shared<SaveIntoFolder>();
  save->folder = out.path();
  FormsBook b(QSize(1280, 720), QStringLiteral("en"), FileServices{save, nullptr});
  allTime(b);
  const std::string ravi = b.addParty("Ravi / Kochi: East", 5000);
  const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
  bill(b, TradeKind::sale, ago(0, 9), ravi, {{onion, 2}});
  PartyScreen* page = openPartyPage(b.window(), b.gen(), ravi);
  ASSERT_TRUE(waitFor([&] { return page->isVisible(); }));

  // No business name: the settings form asks for it; closing it without one shares nothing.
  QTest::mouseClick(b.find<QToolButton>(QStringLiteral("shareStatement")), Qt::LeftButton);
  QLabel* prompt = nullptr;
  ASSERT_TRUE(
      waitFor([&] { return (prompt = b.find<QLabel>(QStringLiteral("businessPrompt"))) && prompt->isVisible(); }));
  EXPECT_EQ(prompt->text(), QStringLiteral("Add your business name. It goes at the top of the statement."));
  QTest::mouseClick(b.find<QPushButton>(QStringLiteral("formCancel")), Qt::LeftButton);
  ASSERT_TRUE(b.closed());
  QTest::qWait(50);
  EXPECT_TRUE(save->offered.empty());

  // With the name typed in, the statement follows.
  QTest::mouseClick(b.find<QToolButton>(QStringLiteral("shareStatement")), Qt::LeftButton);
  ASSERT_TRUE(
      waitFor([&] { return (prompt = b.find<QLabel>(QStringLiteral("businessPrompt"))) && prompt->isVisible(); }));
  b.type(QStringLiteral("businessName"), QStringLiteral("Kestrava Traders"));
  b.clickSave();
  ASSERT_TRUE(waitFor([&] { return save->offered.size() == 1; }));
  EXPECT_EQ(b.gen().business().state().businessName, "Kestrava Traders");
  const SharedFile& f = save->offered[0];
  EXPECT_EQ(f.fileName, QStringLiteral("Statement - Ravi Kochi East.pdf"));
  EXPECT_EQ(f.mediaType, QStringLiteral("application/pdf"));
  EXPECT_TRUE(readAll(out.filePath(f.fileName)).startsWith("%PDF-"));

  // A save that fails says so.
  save->fail = true;
  QTest::mouseClick(b.find<QToolButton>(QStringLiteral("shareStatement")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return currentSnack(b.window()) != nullptr; }));
  EXPECT_EQ(currentSnack(b.window())->text(), QStringLiteral("Could not share the statement"));
  EXPECT_EQ(save->offered.size(), 2u);
}

TEST(PartyPage, MalayalamStatementNameAndFailureText) {
  QTemporaryDir out;
  auto save = std::make_shared<SaveIntoFolder>();
  save->folder = out.path();
  FormsBook b(QSize(1280, 720), QStringLiteral("ml"), FileServices{save, nullptr});
  test::wait(b.gen().business().save(BusinessInfo{"Kestrava Traders", "", ""}));
  const std::string ravi = b.addParty("Ravi", 5000);
  PartyScreen* page = openPartyPage(b.window(), b.gen(), ravi);
  ASSERT_TRUE(waitFor([&] { return page->isVisible(); }));
  QTest::mouseClick(b.find<QToolButton>(QStringLiteral("shareStatement")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return save->offered.size() == 1; }));
  EXPECT_EQ(save->offered[0].fileName, QString::fromUtf8("സ്റ്റേറ്റ്മെന്റ് - Ravi.pdf"));
  EXPECT_TRUE(readAll(out.filePath(save->offered[0].fileName)).startsWith("%PDF-"));
  save->fail = true;
  QTest::mouseClick(b.find<QToolButton>(QStringLiteral("shareStatement")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return currentSnack(b.window()) != nullptr; }));
  EXPECT_EQ(currentSnack(b.window())->text(), QString::fromUtf8("സ്റ്റേറ്റ്മെന്റ് അയയ്ക്കാനായില്ല"));
}

TEST(TradesScreens, Screenshots) {
  for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ml")}) {
    for (const QSize size : {QSize(1280, 720), QSize(400, 800)}) {
      FormsBook b(size, lang);
      allTime(b);
      const std::string onion = b.addItem("Onion", "ഉള്ളി", std::nullopt, 500);
      const std::string ravi = b.addParty("Ravi", 20000);
      b.addParty("Shaji", -5000);
      bill(b, TradeKind::purchase, ago(1, 9), ravi, {{onion, 50}});
      bill(b, TradeKind::sale, ago(0, 8), ravi, {{onion, 1}, {onion, 2}}, 1000, 1000);
      bill(b, TradeKind::sale, ago(0, 10), std::nullopt, {{onion, 4}}, 2500, 10000);
      const QString tag = QStringLiteral("%1_%2x%3").arg(lang).arg(size.width()).arg(size.height());
      QWidget* tabs = b.find(QStringLiteral("TradesScreen"));
      ASSERT_NE(tabs, nullptr);
      showTab(tabs);
      tradesShot(b, QStringLiteral("trades_screen_") + tag);
      showTab(b.find(QStringLiteral("PartiesScreen")));
      tradesShot(b, QStringLiteral("parties_screen_") + tag);
      PartyScreen* page = openPartyPage(b.window(), b.gen(), ravi);
      ASSERT_TRUE(waitFor([&] { return page->isVisible(); }));
      tradesShot(b, QStringLiteral("party_page_") + tag);
      page->close();
    }
  }
}
