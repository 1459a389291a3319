// The trades list scrolled to its end leaves every row's figures clear of the home shell's
// floating buttons (New purchase, and Sale above it on windows narrower than 840), however few or
// many rows it has, at the smallest window, a middle one and 1280 × 720, in both languages.
// Pictures: <build>/screenshots/screens/floating_*.png.
#include <gtest/gtest.h>

#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>

#include "screens_fixture.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/screens/trades_rows.h"
#include "ui/screens/trades_screen.h"

namespace kestrava::testing {
namespace {

QRect onWindow(QWidget* w, const QRect& r) { return {w->mapTo(w->window(), r.topLeft()), r.size()}; }

// The shell's floating buttons as shown, on the window.
std::vector<std::pair<std::string, QRect>> floatingButtons(ScreensBook& b) {
  std::vector<std::pair<std::string, QRect>> out;
  for (const char* key : {"saleButton", "addButton"}) {
    auto* button = b.shell()->findChild<QPushButton*>(QString::fromLatin1(key));
    if (button && button->isVisible()) out.emplace_back(key, onWindow(button->parentWidget(), button->geometry()));
  }
  return out;
}

// The trades list once it lists `rows` rows and has laid them all out.
QListView* listOf(ScreensBook& b, int rows) {
  auto* screen = b.tab<TradesScreen>(1);
  QListView* list = screen ? screen->findChild<QListView*>(QStringLiteral("tradesList")) : nullptr;
  EXPECT_TRUE(list && waitFor([&] {
    if (!list->isVisible() || list->model()->rowCount() != rows) return false;
    // Laid out in batches: the last row has its place once the batches are done.
    const QRect last = list->visualRect(list->model()->index(rows - 1, 0));
    return last.isValid() && last.height() > 0;
  })) << "the list never showed " << rows << " rows";
  b.settle();
  return list;
}

// What is wrong at the list's end: a figure of a row in sight under a button, or the last row not
// wholly in sight. Empty when nothing is.
std::string coveredAtTheEnd(ScreensBook& b, QListView* list) {
  QScrollBar* bar = list->verticalScrollBar();
  bar->setValue(bar->maximum());
  b.settle();
  auto* model = static_cast<trades::RowModel*>(list->model());
  const QRect view = list->viewport()->rect();
  const QRect last = list->visualRect(model->index(model->rowCount() - 1, 0));
  if (!view.contains(last))
    return "the last row (" + std::to_string(last.top()) + ".." + std::to_string(last.bottom()) +
           ") is not wholly in the list (0.." + std::to_string(view.bottom()) + ")";
  const auto buttons = floatingButtons(b);
  for (int i = 0; i < model->rowCount(); ++i) {
    const QRect row = list->visualRect(model->index(i, 0));
    if (!row.intersects(view) || model->at(i).kind == trades::RowData::header) continue;
    for (const auto& piece : trades::RowDelegate::pieces(model->at(i), row)) {
      using P = trades::RowDelegate::Piece;
      if (piece.text.isEmpty() || (piece.part != P::trailing && piece.part != P::trailing2 && piece.part != P::subtitleEnd))
        continue;
      const QRect at = onWindow(list->viewport(), piece.rect);
      for (const auto& [name, rect] : buttons)
        if (rect.intersects(at))
          return "\"" + piece.text.toStdString() + "\" of row " + std::to_string(i) + " lies under the " + name;
    }
  }
  return {};
}

struct Case {
  QSize size;
  int tallest;  // the window is made taller step by step up to this height
  const char* name;
};

TEST(FloatingButtonsRoom, NoFigureOfTheTradesListLiesUnderThemAtItsEnd) {
  const Case cases[] = {{{360, 600}, 720, "360x600"}, {{900, 700}, 0, "900x700"}, {{1280, 720}, 0, "1280x720"}};
  for (const char* lang : {"en", "ml"}) {
    for (const Case& c : cases) {
      const std::string tag = std::string(lang) + "_" + c.name;
      SCOPED_TRACE(tag);
      ScreensBook b(c.size, QLatin1String(lang));
      const std::string tm = b.addItem("Tomato", "തക്കാളി", "TM");
      const std::string cc = b.addItem("Coconut", "തേങ്ങ", "QC");
      const std::string farmer = b.addParty("Raveendran");
      const std::string buyer = b.addParty("Sunrise Traders");
      b.gen().period().select(PeriodType::all);
      b.gen().purchasePanel().setOpen(false);
      // One bill a day, each with something pending: the last row carries a figure in its second
      // line too. From a list far shorter than the window to one that scrolls well past it.
      int rows = 0;
      for (int n = 0; n < 9; ++n) {
        SCOPED_TRACE("bills " + std::to_string(n + 1));
        const DateTime day = DateTime::local(2026, 2, 20 - n, 10);
        if (n % 3 == 2) b.bill(TradeKind::sale, day, buyer, tm, 40 + n, 2600, 20000);
        else b.bill(TradeKind::purchase, day, farmer, n % 2 ? cc : tm, 120 + n, 2000, 100000);
        rows += 2;  // the day's header and the bill's one row
        QListView* list = listOf(b, rows);
        ASSERT_NE(list, nullptr);
        if (c.size.width() < 840) {
          ASSERT_EQ(floatingButtons(b).size(), 2u) << "the Sale button is not shown";
        }
        // While the rows are fewer than a tall window holds, the window a little taller each
        // time up to the tallest: sooner or later the rows end just above the window's bottom,
        // where a list that does not scroll would leave them under the buttons.
        const int tallest = n < 4 ? std::max(c.size.height(), c.tallest) : c.size.height();
        std::string covered;
        for (int h = c.size.height(); h <= tallest && covered.empty(); h += 6) {
          if (h != b.window()->height()) b.resize(QSize(c.size.width(), h));
          covered = coveredAtTheEnd(b, list);
          EXPECT_EQ(covered, "") << "at " << c.size.width() << "x" << h;
          if (!covered.empty() || (h == c.size.height() && (n == 3 || n == 8))) {
            const QString dir = QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots/screens");
            QDir().mkpath(dir);
            b.window()->grab().save(dir + QStringLiteral("/floating_%1_%2_%3.png")
                                              .arg(QString::fromStdString(tag))
                                              .arg(n + 1)
                                              .arg(h));
          }
        }
        if (b.window()->height() != c.size.height()) b.resize(c.size);
        if (!covered.empty()) break;
      }
    }
  }
}

}  // namespace
}  // namespace kestrava::testing
