// The floating buttons never cover a figure of the trades list or a party's ledger at its end,
// through the real home shell at the smallest window and at 1280 × 720, in both languages: lists
// of one bill and more, so that the last row ends at every height near the bottom, also where the
// rows alone would not need to scroll. Pictures: <build>/screenshots/trades/room_*.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QListView>
#include <QScrollBar>

#include "../forms/forms_fixture.h"
#include "../text_fit.h"
#include "logic/period_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/home_shell.h"
#include "ui/screens/party_screen.h"
#include "ui/screens/trades_rows.h"
#include "ui/screens/trades_screen.h"

using namespace kestrava;
using namespace kestrava::testing;
using kestrava::trades::RowData;
using kestrava::trades::RowDelegate;

namespace {

void runPostedEvents() {
  for (int i = 0; i < 6; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// The floating buttons shown over the window's pages.
std::vector<QWidget*> floatingButtons(QWidget* window) {
  std::vector<QWidget*> out;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const QByteArray kind = w->property("kind").toByteArray();
    if ((kind == "fab" || kind == "fabLight") && w->isVisible()) out.push_back(w);
  }
  return out;
}

// The list scrolled to its end: every amount and pending text of a row in sight that a floating
// button covers, as "₹1,092 under saleButton".
std::vector<std::string> coveredFigures(QListView* list) {
  runPostedEvents();
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  runPostedEvents();
  auto* model = static_cast<trades::RowModel*>(list->model());
  const QRect view = onWindow(list->viewport());
  std::vector<std::string> out;
  for (int i = 0; i < model->rowCount(); ++i) {
    const RowData& r = model->at(i);
    if (r.kind == RowData::header) continue;
    const QRect rect = list->visualRect(model->index(i));
    for (const RowDelegate::Piece& p : RowDelegate::pieces(r, rect)) {
      if (p.part != RowDelegate::Piece::trailing && p.part != RowDelegate::Piece::trailing2) continue;
      if (p.text.isEmpty()) continue;
      const QRect at = p.rect.translated(view.topLeft()).intersected(view);
      if (at.isEmpty()) continue;
      for (QWidget* b : floatingButtons(list->window()))
        if (onWindow(b).intersects(at)) out.push_back(p.text.toStdString() + " under " + b->objectName().toStdString());
    }
  }
  return out;
}

void roomShot(QWidget* window, const QString& name) {
  runPostedEvents();
  EXPECT_TRUE(saveShot(window, QStringLiteral("trades/room_") + name));
}

struct RoomSize {
  QSize size;
  const char* name;
};
const RoomSize kSizes[] = {
    {{360, 600}, "360x600"}, {{360, 628}, "360x628"}, {{360, 700}, "360x700"}, {{1280, 720}, "1280x720"}};

// One more bill of Ravi's on the fixed day, a purchase left to pay or a sale, with its figures
// growing so they differ.
void addBill(FormsBook& b, const std::string& item, const std::string& party, int n) {
  BillsInsert opt;
  opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(party));
  const DateTime at = forms::toDateTime(fixedNow().addSecs(-60 * (40 - n)));
  const TradeKind kind = n % 2 ? TradeKind::purchase : TradeKind::sale;
  const size_t before = b.state().bills().size();
  test::wait(b.ledger().addBill(BillsCompanion::insert(kind, at, opt),
                                {TradesCompanion::insert(std::string(), item, 10 + n, 9100 + 100 * n)}, {}));
  EXPECT_TRUE(waitFor([&] { return b.state().bills().size() == before + 1 && !b.state().reportsPending(); }));
}

}  // namespace

TEST(FloatingButtonsRoom, NoFigureOfTheTradesListLiesUnderThemAtItsEnd) {
  for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ml")}) {
    for (const RoomSize& s : kSizes) {
      SCOPED_TRACE(lang.toStdString() + " " + s.name);
      FormsBook b(s.size, lang);
      b.gen().period().select(PeriodType::all);
      // Beside the panel there are no floating buttons: minimised, they stand over the list.
      b.gen().purchasePanel().setOpen(false);
      const std::string onion = b.addItem("Onion", "ഉള്ളി", std::string("ON"), 500);
      const std::string ravi = b.addParty("Ravi");
      auto* shell = b.window()->findChild<HomeShell*>();
      shell->setCurrentTab(1);
      auto* screen = b.window()->findChild<screens::TradesScreen*>();
      ASSERT_TRUE(waitFor([&] { return screen->isVisible(); }));
      ASSERT_FALSE(floatingButtons(b.window()).empty());
      for (int n = 1; n <= 12; ++n) {
        addBill(b, onion, ravi, n);
        ASSERT_TRUE(waitFor([&] { return !screen->filling() && screen->list()->isVisible(); }));
        EXPECT_EQ(coveredFigures(screen->list()), std::vector<std::string>{}) << n << " bills";
        if (n == 5)
          roomShot(b.window(), QStringLiteral("trades_") + QString::fromLatin1(s.name) + QLatin1Char('_') + lang);
      }
    }
  }
}

TEST(FloatingButtonsRoom, NoFigureOfAPartysLedgerLiesUnderItsButtons) {
  for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ml")}) {
    for (const RoomSize& s : {kSizes[0], kSizes[3]}) {
      SCOPED_TRACE(lang.toStdString() + " " + s.name);
      FormsBook b(s.size, lang);
      b.gen().period().select(PeriodType::all);
      const std::string onion = b.addItem("Onion", "ഉള്ളി", std::string("ON"), 500);
      const std::string ravi = b.addParty("Ravi");
      auto* page = screens::openPartyPage(b.window(), b.gen(), ravi);
      ASSERT_TRUE(waitFor([&] { return page->isVisible(); }));
      for (int n = 1; n <= 10; ++n) {
        addBill(b, onion, ravi, n);
        ASSERT_TRUE(waitFor([&] { return page->list()->isVisible(); }));
        EXPECT_EQ(coveredFigures(page->list()), std::vector<std::string>{}) << n << " bills";
        if (n == 4)
          roomShot(b.window(), QStringLiteral("party_") + QString::fromLatin1(s.name) + QLatin1Char('_') + lang);
      }
    }
  }
}
