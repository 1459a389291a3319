// The stock tab's columns and item cards, the rates tab's rows, changes and filter, and today's
// rates opened from it keeping an opening cash that another device wrote meanwhile.
#include <gtest/gtest.h>

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include "l10n/format.h"
#include "screens_fixture.h"
#include "ui/controls/widget_format.h"
#include "ui/forms/todays_rates_form.h"
#include "ui/theme.h"

namespace kestrava::testing {
namespace {

using theme::error;
using theme::green;

// The card grid's column count at fixed widths, then the laid-out grid itself at five window
// sizes, measured by the positions and widths of its cards.
TEST(StockScreen, ColumnsFollowTheWidth) {
  struct Case {
    int width, columns;
  };
  // The widths sit on both sides of the steps: 639 still gives one column and 640 two, 959 two and
  // 960 three. The seven pairs agree with one column per full 320 px.
  for (const Case& c : std::vector<Case>{{599, 1}, {639, 1}, {640, 2}, {959, 2}, {960, 3}, {1000, 3}, {1280, 4}}) {
    EXPECT_EQ(screens::StockScreen::columnsFor(c.width), c.columns) << c.width;
  }
  ScreensBook b(QSize(1280, 720));
  for (int i = 0; i < 5; ++i) b.addItem("Item " + std::to_string(i), "ഇനം", "I" + std::string(1, char('A' + i)), 10);
  auto* s = b.stock();
  // Set once a size leaves the last row partly filled. Without such a size the check of the empty
  // cells would compare zero with zero throughout and prove nothing.
  bool sawRemainder = false;
  for (QSize size : {QSize(700, 700), QSize(900, 700), QSize(1150, 700), QSize(1400, 800), QSize(1920, 1080)}) {
    SCOPED_TRACE(size.width());
    b.resize(size);
    QWidget* grid = s->findChild<QWidget*>(QStringLiteral("stockGrid"));
    ASSERT_NE(grid, nullptr);
    // The expected count comes from the grid's own width, not from the window size set above, so
    // margins or a navigation bar beside the grid do not upset the test.
    const int cols = screens::StockScreen::columnsFor(grid->width());
    EXPECT_EQ(grid->property("columns").toInt(), cols);
    // Distinct left edges count the columns and distinct top edges the rows, so the layout is
    // judged by where the cards really are and not by the grid's own property.
    std::set<int> xs, widths;
    std::map<int, int> perRow;
    for (QWidget* card : grid->findChildren<AppCard*>(QRegularExpression(QStringLiteral("^stockCard")))) {
      xs.insert(at(card).x());
      widths.insert(card->width());
      ++perRow[at(card).y()];
    }
    // The book's own seed items come first: n cards in all.
    int n = 0;
    for (const auto& [y, count] : perRow) n += count;
    // This also guards the dereferences of widths below: five items were added, so a matching n is
    // above zero and the set is not empty.
    ASSERT_EQ(n, int(b.state().items().size()));
    // With fewer cards than columns the cards reach just n left edges, hence the smaller of the
    // two.
    EXPECT_EQ(int(xs.size()), std::min(cols, n));
    EXPECT_LE(*widths.rbegin() - *widths.begin(), 1);  // the last row keeps the common width
    // Division rounded up: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows, and 6 cards give 8 / 3
    // = 2.
    EXPECT_EQ(int(perRow.size()), (n + cols - 1) / cols);
    // The map is ordered by y, so its last key is the bottom row, the one row that may be short.
    for (const auto& [y, count] : perRow) EXPECT_TRUE(count == cols || y == perRow.rbegin()->first);
    // The gaps of 12 px between columns are taken off before the division: a grid 1000 px wide
    // with 3 columns has (1000 - 24) / 3 = 325 px per card. The tolerance of 2 leaves room for
    // whole-pixel rounding.
    EXPECT_NEAR(*widths.begin(), (grid->width() - 12 * (cols - 1)) / cols, 2);
    // Fillers complete the last row. For 7 cards in 3 columns that is (3 - 1) % 3 = 2; the outer
    // modulo turns the 3 of an exact fit, such as 6 cards, into 0.
    EXPECT_EQ(int(grid->findChildren<QWidget*>(QStringLiteral("emptyCell")).size()), (cols - n % cols) % cols);
    if (n % cols != 0) sawRemainder = true;
  }
  EXPECT_TRUE(sawRemainder);
}

// Three items cover the cases of a card: Tomato with purchases, a loss and a rate, Onion sold
// without ever being bought, and Garlic with no entries. The amounts are chosen so that the
// average cost comes out whole.
TEST(StockScreen, CardsShowStockAtAverageCostLossesAndRates) {
  ScreensBook b(QSize(1280, 720));
  const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 0);
  const std::string on = b.addItem("Onion", "ഉള്ളി", std::nullopt, 0);
  const std::string gr = b.addItem("Garlic", "വെളുത്തുള്ളി", "GR", 0);
  b.bill(TradeKind::purchase, DateTime::local(2026, 1, 3, 9), std::nullopt, tm, 30, 2000, 60000);
  b.bill(TradeKind::purchase, DateTime::local(2026, 1, 4, 9), std::nullopt, tm, 10, 2100, 21000);
  b.loss(tm, DateTime::local(2026, 1, 5, 9), 4);
  // No purchase of onions comes before this sale, so the stock goes to -3 kg with no cost to
  // average.
  b.bill(TradeKind::sale, DateTime::local(2026, 3, 5, 9), std::nullopt, on, 3, 1000, 3000);
  b.rate(tm, DateTime::local(2026, 3, 4, 9), 2600);
  b.gen().period().select(PeriodType::today);  // the losses are older: they show all the same
  auto* s = b.stock();
  auto card = [&](const std::string& id) {
    return s->findChild<QWidget*>(QStringLiteral("stockCard") + QString::fromStdString(id));
  };
  auto fact = [&](const std::string& id, const char* key) {
    QWidget* f = card(id)->findChild<QWidget*>(QString::fromLatin1(key));
    return f ? f->findChild<QLabel*>(QStringLiteral("factValue"))->text() : QStringLiteral("<none>");
  };
  // Tomato: 36 kg left of 81000 paise bought; the 4 kg lost at the average cost 2025.
  EXPECT_EQ(fact(tm, "avgCost"), format::money(2025) + QStringLiteral("/kg"));
  // 36 kg at 2025 is 72900, the same as the 81000 paid less the 8100 lost. The loss lowers the
  // value and leaves the average cost as it was.
  EXPECT_EQ(fact(tm, "value"), format::money(72900));
  EXPECT_EQ(fact(tm, "latestRate"),
            format::money(2600) + QString::fromUtf8(" · ") + format::fmtDate(fmtOf(s), DateTime::local(2026, 3, 4, 9)));
  // The loss is valued at the average cost: 4 x 2025 = 8100.
  EXPECT_EQ(fact(tm, "weightLoss"), format::kg(fmtOf(s), 4) + QString::fromUtf8(" · ") + format::money(8100));
  EXPECT_EQ(colourOf(card(tm)->findChild<QLabel*>(QStringLiteral("stockKg"))), theme::ink);
  EXPECT_EQ(card(tm)->findChild<QWidget*>(QStringLiteral("belowZero")), nullptr);
  // Onion sold below zero: red, with the note, an average cost of 0 and no code (a "Set code" tag).
  EXPECT_EQ(colourOf(card(on)->findChild<QLabel*>(QStringLiteral("stockKg"))), theme::error);
  // The note is asserted and not just expected, as the pair to Tomato above, whose card must lack
  // it.
  ASSERT_NE(card(on)->findChild<QWidget*>(QStringLiteral("belowZero")), nullptr);
  EXPECT_EQ(fact(on, "avgCost"), format::money(0) + QStringLiteral("/kg"));
  bool setCode = false;
  // The tag is looked for by its text among the labels of the card.
  for (QLabel* l : card(on)->findChildren<QLabel*>())
    if (l->text() == QStringLiteral("Set code")) setCode = true;
  EXPECT_TRUE(setCode);
  // Garlic: nothing at all.
  EXPECT_EQ(fact(gr, "avgCost"), format::money(0) + QStringLiteral("/kg"));
  // A missing rate or loss leaves the whole fact out of the card, whereas the average cost above
  // stays and shows zero.
  EXPECT_EQ(fact(gr, "latestRate"), QStringLiteral("<none>"));
  EXPECT_EQ(fact(gr, "weightLoss"), QStringLiteral("<none>"));
  // The total equals Tomato's value alone: Onion's -3 kg at an average cost of 0 takes nothing off
  // it.
  EXPECT_EQ(tileAmount(s->findChild<QWidget*>(QStringLiteral("stockValueTile"))), 72900);
}

// A save while the stock tab shows sets the new figures into its cards: the cards and their
// labels stay the same objects and the page stays where it was scrolled, and the page looks as
// one built afresh for the same book. A card that gains a fact (a first loss) builds the page.
TEST(StockScreen, ASaveUpdatesTheCardsInPlaceAndLooksAsBuiltAfresh) {
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    ScreensBook b(QSize(1280, 720), QLatin1String(lang));
    const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 0);
    const std::string on = b.addItem("Onion", "ഉള്ളി", "ON", 0);
    // These eight items make the page taller than the window, which the scroll check below depends
    // on.
    for (int i = 0; i < 8; ++i) b.addItem("Item " + std::to_string(i), "ഇനം", "I" + std::string(1, char('A' + i)), 10);
    b.bill(TradeKind::purchase, DateTime::local(2026, 3, 3, 9), std::nullopt, tm, 30, 2000, 60000);
    auto* s = b.stock();
    // Counted after the first build, so a later difference is due to the save.
    const int builds = s->builds();
    auto card = [&](const std::string& id) {
      return s->findChild<QWidget*>(QStringLiteral("stockCard") + QString::fromStdString(id));
    };
    QWidget* tmCard = card(tm);
    ASSERT_NE(tmCard, nullptr);
    auto* kg = tmCard->findChild<QLabel*>(QStringLiteral("stockKg"));
    // The label is reached through its fact, because the facts of a card share the label name
    // factValue.
    auto* value = tmCard->findChild<QWidget*>(QStringLiteral("value"))->findChild<QLabel*>(QStringLiteral("factValue"));
    auto* scroll = s->findChild<QScrollArea*>(QStringLiteral("screenScroll"));
    ASSERT_TRUE(kg && value && scroll);
    // A page that fits its window stays at 0 whatever happens, and the scroll check would then
    // pass for nothing.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // Halfway down, so that a jump to the top or to the end would be noticed.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    const int scrolledTo = scroll->verticalScrollBar()->value();

    // Ten more kilograms for 24000 bring Tomato from 30 to 40 kg and from 60000 to 84000. The item
    // keeps the same set of facts, which is what lets the card be updated in place.
    b.bill(TradeKind::purchase, DateTime::local(2026, 3, 5, 9), std::nullopt, tm, 10, 2400, 24000);
    b.settle();
    EXPECT_EQ(s->builds(), builds);
    // The same addresses before and after show that the widgets were kept, not replaced by equal
    // ones.
    EXPECT_EQ(card(tm), tmCard);
    EXPECT_EQ(tmCard->findChild<QLabel*>(QStringLiteral("stockKg")), kg);
    EXPECT_EQ(kg->text(), format::stockKg(fmtOf(s), 40));
    EXPECT_EQ(value->text(), format::money(60000 + 24000));
    EXPECT_EQ(tileAmount(s->findChild<QWidget*>(QStringLiteral("stockValueTile"))), 60000 + 24000);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolledTo);
    // The picture of the updated page has to be taken before the forced rebuild, which replaces
    // these widgets.
    const QImage updated = s->findChild<QWidget*>(QStringLiteral("screenContent"))->grab().toImage();
    EXPECT_TRUE(saveShot(b.window(), QStringLiteral("screens/StockAfterSave_") + QLatin1String(lang)));
    s->rebuildNow();
    b.settle();
    // Proves that the rebuild really made new cards; otherwise the comparison of the pictures
    // would set the page against itself.
    EXPECT_NE(card(tm), tmCard);
    EXPECT_TRUE(s->findChild<QWidget*>(QStringLiteral("screenContent"))->grab().toImage() == updated);

    // Onion's first loss adds a fact to its card: the page is built again, with it.
    tmCard = card(tm);
    b.bill(TradeKind::purchase, DateTime::local(2026, 3, 5, 10), std::nullopt, on, 5, 1000, 5000);
    b.loss(on, DateTime::local(2026, 3, 5, 11), 1);
    b.settle();
    EXPECT_NE(card(tm), tmCard);
    EXPECT_NE(card(on)->findChild<QWidget*>(QStringLiteral("weightLoss")), nullptr);
  }
}

// Both items go through the same delete steps. Tomato has a loss and must survive, while Garlic
// has no entries and must go, which shows that the steps do delete when nothing stands in the way.
TEST(StockScreen, AnItemInUseIsNotDeleted) {
  ScreensBook b(QSize(1280, 720));
  const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 0);
  const std::string gr = b.addItem("Garlic", "വെളുത്തുള്ളി", "GR", 0);
  b.loss(tm, DateTime::local(2026, 3, 4, 9), 1);
  auto* s = b.stock();
  for (const std::string& id : {tm, gr}) {
    auto* card = s->findChild<AppCard*>(QStringLiteral("stockCard") + QString::fromStdString(id));
    ASSERT_NE(card, nullptr);
    // The signal is emitted directly, so the test does not have to hold a mouse button down for
    // the length of a long press.
    emit card->longPressed();
    QWidget* del = nullptr;
    // The predicate also stores the button it finds, so del is set once the wait succeeds.
    ASSERT_TRUE(waitFor([&] { return (del = b.shown(QStringLiteral("entryDelete"))) != nullptr; }));
    QTest::mouseClick(del, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !b.confirmText().isEmpty(); }));
    if (id == tm) {
      EXPECT_EQ(b.confirmText(), QStringLiteral("This item has trades or weight losses. Delete those first."));
    }
    // The same answer closes the refusal for Tomato and confirms the question for Garlic.
    ASSERT_TRUE(b.answer(true));
    b.settle();
  }
  // Garlic's deletion is waited for before Tomato is looked at. Tomato was handled first, so a
  // deletion wrongly begun for it has had time to show.
  EXPECT_TRUE(waitFor([&] { return b.state().item(gr) == nullptr; }));
  EXPECT_NE(b.state().item(tm), nullptr);
}

TEST(RatesScreen, RowsChangesAndTheFilter) {
  ScreensBook b(QSize(1280, 720));
  const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 0);
  const std::string on = b.addItem("Onion", "ഉള്ളി", "ON", 0);
  b.rate(tm, DateTime::local(2026, 3, 1, 9), 4000);
  b.rate(on, DateTime::local(2026, 3, 2, 9), 3000);
  b.rate(tm, DateTime::local(2026, 3, 3, 9), 4250);
  b.rate(on, DateTime::local(2026, 3, 3, 10), 3000);
  b.rate(tm, DateTime::local(2026, 3, 4, 9), 4100);
  auto* s = b.rates();
  // Reads the model as pairs of rate and change. A change of 0 means the same rate as before; no
  // value means that the item had no earlier rate.
  auto rows = [&] {
    std::vector<std::pair<int64_t, std::optional<int64_t>>> out;
    for (int i = 0; i < s->model()->rowCount(); ++i)
      out.emplace_back(s->model()->row(i).rate.rate, s->model()->row(i).change);
    return out;
  };
  using R = std::vector<std::pair<int64_t, std::optional<int64_t>>>;
  // Newest first across both items, while a change is measured against the previous rate of the
  // same item: 4100 - 4250 = -150 for Tomato, although an onion rate lies between the two.
  EXPECT_EQ(rows(), (R{{4100, -150}, {3000, 0}, {4250, 250}, {3000, std::nullopt}, {4000, std::nullopt}}));
  // The painted change: 41.00 falls by 1.50 (red), the equal onion rate has no arrow.
  EXPECT_EQ(s->model()->data(s->model()->index(0), screens::RatesModel::rateTextRole).toString(),
            format::money(4100) + QStringLiteral("/kg"));
  QTest::mouseClick(s->findChild<PillChip*>(QStringLiteral("rateChip") + QString::fromStdString(tm)), Qt::LeftButton);
  b.settle();
  EXPECT_EQ(s->filter(), tm);
  // The filter drops the onion rows and leaves the tomato changes as they were.
  EXPECT_EQ(rows(), (R{{4100, -150}, {4250, 250}, {4000, std::nullopt}}));
  // With one item picked the subtitle is just the date.
  EXPECT_EQ(s->model()->data(s->model()->index(0), screens::RatesModel::subtitleRole).toString(),
            format::fmtDate(fmtOf(s), DateTime::local(2026, 3, 4, 9)));
  // Deleting 42.50 makes 41.00 a rise of 1.00 over 40.00.
  s->view()->setFocus();
  // Row 1 of the filtered list is the 4250 of 3 March. The Delete key acts on the current row, so
  // the row is set before the key is sent.
  s->view()->setCurrentIndex(s->model()->index(1));
  QTest::keyClick(s->view(), Qt::Key_Delete);
  ASSERT_TRUE(b.answer(true));
  ASSERT_TRUE(waitFor([&] { return s->model()->rowCount() == 2; }));
  b.settle();
  // The neighbour's change is worked out anew from what is left: 4100 - 4000 = 100.
  EXPECT_EQ(rows(), (R{{4100, 100}, {4000, std::nullopt}}));
  QTest::mouseClick(s->findChild<PillChip*>(QStringLiteral("rateChipAll")), Qt::LeftButton);
  b.settle();
  EXPECT_EQ(s->filter(), std::nullopt);
  // Five rates were entered and one deleted.
  EXPECT_EQ(s->model()->rowCount(), 4);
}

// A saved bill leaves the rates as they were and the page is not built again; a new rate is
// shown at once.
TEST(RatesScreen, BuildsOnlyWhenItemsOrRatesChanged) {
  ScreensBook b(QSize(1280, 720));
  const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 0);
  b.rate(tm, DateTime::local(2026, 3, 1, 9), 4000);
  auto* s = b.rates();
  // Builds still pending from opening the tab are let through before the counter is read.
  b.settle();
  const int builds = s->builds();
  b.bill(TradeKind::purchase, DateTime::local(2026, 3, 5, 9), std::nullopt, tm, 10, 2000, 20000);
  b.settle();
  EXPECT_EQ(s->builds(), builds);
  EXPECT_EQ(s->model()->rowCount(), 1);
  b.rate(tm, DateTime::local(2026, 3, 5, 9), 4200);
  b.settle();
  // Exactly one build for one new rate; more would mean repeated work for a single save.
  EXPECT_EQ(s->builds(), builds + 1);
  ASSERT_EQ(s->model()->rowCount(), 2);
  EXPECT_EQ(s->model()->row(0).change, std::optional<int64_t>(200));
  // A chip picks the filter though nothing in the book changed.
  QTest::mouseClick(s->findChild<PillChip*>(QStringLiteral("rateChip") + QString::fromStdString(tm)), Qt::LeftButton);
  b.settle();
  // The second build since the count was taken comes from the filter alone.
  EXPECT_EQ(s->builds(), builds + 2);
  EXPECT_EQ(s->filter(), tm);
}

TEST(RatesScreen, TodaySubtitleCountsOnlyCodedItems) {
  ScreensBook b(QSize(1280, 720));
  auto* s = b.rates();
  // No rates at all: the today card, the chips and the empty card; the seeded coded items miss theirs.
  EXPECT_NE(s->findChild<QWidget*>(QStringLiteral("ratesEmpty")), nullptr);
  EXPECT_NE(s->findChild<QWidget*>(QStringLiteral("setTodaysRates")), nullptr);
  EXPECT_NE(s->findChild<QWidget*>(QStringLiteral("rateChipAll")), nullptr);
  EXPECT_NE(s->findChild<QWidget*>(QStringLiteral("ratesMissing")), nullptr);
  // Rates for 5 March, the day the test treats as today, are given to the seeded items that have a
  // code; after that none is missing.
  for (const Item& i : b.state().items().toVector())
    if (i.code) b.rate(i.id, DateTime::local(2026, 3, 5, 8), 3000);
  b.settle();
  EXPECT_EQ(s->findChild<QWidget*>(QStringLiteral("ratesMissing")), nullptr);
  EXPECT_EQ(s->findChild<QWidget*>(QStringLiteral("ratesEmpty")), nullptr);
  // This item has no rate either, but without a code it does not bring the missing note back.
  b.addItem("Uncoded", "കോഡില്ല", std::nullopt, 0);
  b.settle();
  EXPECT_EQ(s->findChild<QWidget*>(QStringLiteral("ratesMissing")), nullptr);
  // A coded item without a rate does bring it back, until it gets a rate dated today.
  const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM", 0);
  b.settle();
  EXPECT_NE(s->findChild<QWidget*>(QStringLiteral("ratesMissing")), nullptr);
  b.rate(tm, DateTime::local(2026, 3, 4, 8), 3000);  // yesterday's does not count
  b.settle();
  EXPECT_NE(s->findChild<QWidget*>(QStringLiteral("ratesMissing")), nullptr);
  b.rate(tm, DateTime::local(2026, 3, 5, 8), 3000);
  b.settle();
  EXPECT_EQ(s->findChild<QWidget*>(QStringLiteral("ratesMissing")), nullptr);
}

TEST(RatesScreen, TodaysRatesKeepAnOpeningWrittenElsewhereMeanwhile) {
  ScreensBook b(QSize(1280, 720));
  b.addItem("Tomato", "തക്കാളി", "TM", 0);
  auto* s = b.rates();
  QTest::mouseClick(s->findChild<QWidget*>(QStringLiteral("setTodaysRates")), Qt::LeftButton);
  forms::TodaysRatesForm* f = nullptr;
  // The form has to be found and visible too, since typing needs a form that is already showing.
  ASSERT_TRUE(waitFor([&] { return (f = b.root.window().findChild<forms::TodaysRatesForm*>()) && f->isVisible(); }));
  ASSERT_NE(f->cashField(), nullptr);
  // The typed opening differs from the one stored below, so the final row tells which of the two
  // was kept.
  b.type(QStringLiteral("openingCash"), QStringLiteral("1200"));
  // Another device's opening reaches the file through another connection; the open form never saw it.
  {
    // The inner scope lets go of the second connection before the form is saved.
    auto other = b.second();
    ledger_store::setOpening(*other, DateTime::local(2026, 3, 5, 7), 99900);
  }
  b.clickSave();
  ASSERT_TRUE(b.closed());
  // Rows marked as deleted are left out. One row must remain, so the save may neither overwrite
  // the other opening nor add a second one beside it.
  const auto rows = b.rows("SELECT opening FROM cash_days WHERE deleted_at IS NULL");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(integer(rows[0], "opening"), 99900);
}

}  // namespace
}  // namespace kestrava::testing
