// The purchase form's line texts and item chips shown whole, through the real home shell: each
// line's item name and net weight in the 440-wide side sheet (1280 × 720 and 900 × 700) and in the
// panel beside the summary and the trades list, in both languages; the panel's chip strip holds its
// last chip wholly in sight once scrolled to its end.
// Pictures: <build>/screenshots/line_texts_*.png.
#include <gtest/gtest.h>

#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

// The stand-in's fixture holds the one printer of a QString for the checks' messages.
#include "purchase_fixture.h"
#include "support/qstring_printer.h"
#include "ui/controls/pill_chip.h"
#include "ui/keypad/fit_label.h"
#include "ui/purchase/line_editor.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

struct TextsHost {
  QSize size;
  int tab;  // Ctrl+N on the Stock tab opens the side sheet even where the panel fits
  bool sheet;
  const char* name;
};

// Opens the purchase form by Ctrl+N on the host's tab, once it has come to rest.
PurchaseEntry* openForm(Root& root, const TextsHost& h) {
  HomeShell* shell = shellOf(root);
  shell->setCurrentTab(h.tab);
  QCoreApplication::processEvents();
  QTest::keyClick(focused() ? focused() : shell, Qt::Key_N, Qt::ControlModifier);
  PurchaseEntry* form = nullptr;
  EXPECT_TRUE(waitFor([&] { return (form = visibleForm(root)) != nullptr; }));
  EXPECT_EQ(!openOverlays(&root.window()).isEmpty(), h.sheet);
  // The sheet slides in from the right edge.
  EXPECT_TRUE(waitFor([&] {
    const QList<Overlay*> open = openOverlays(&root.window());
    if (open.isEmpty() != !h.sheet) return false;
    for (Overlay* o : open)
      if (o->panel()->geometry().right() != o->width() - 1 ||
          !o->panel()->findChildren<QPropertyAnimation*>().isEmpty())
        return false;
    return true;
  }));
  QCoreApplication::processEvents();
  return form;
}

// Lines of the seeded items with the longest names, one with bags, as a trader types them.
void longNamedLines(Root& root) {
  PurchaseDraftCubit& d = root.gen().purchaseDraft();
  const struct {
    const char* code;
    const char* kg;
    const char* bag;
  } lines[] = {{"CC", "1234.5", "0"}, {"DA", "987.25", "12.5"}, {"RA", "45", "0"}, {"BP", "1250", "37.5"}};
  for (const auto& l : lines) {
    const int64_t id = d.addLine(itemId(root, l.code), 39850);
    d.updateLine(id, {.kg = l.kg, .bag = l.bag});
  }
  QCoreApplication::processEvents();
}

}  // namespace

TEST(LineTextsFit, ItemNamesAndNetWeightsShowWholeInTheSideSheetAndThePanel) {
  const TextsHost hosts[] = {{{1280, 720}, 2, true, "sheet_1280x720"},
                             {{900, 700}, 1, true, "sheet_900x700"},
                             {{1280, 720}, 1, false, "panel_trades_1280x720"},
                             {{1280, 720}, 0, false, "panel_summary_1280x720"}};
  for (const char* lang : {"en", "ml"}) {
    for (const TextsHost& h : hosts) {
      const std::string tag = std::string(lang) + "_" + h.name;
      SCOPED_TRACE(tag);
      Root root(h.size);
      passGate(root, QString::fromLatin1(lang));
      longNamedLines(root);
      PurchaseEntry* form = openForm(root, h);
      ASSERT_NE(form, nullptr);
      std::vector<LineEditor*> editors;
      ASSERT_TRUE(waitFor([&] {
        editors.clear();
        for (LineEditor* e : form->findChildren<LineEditor*>())
          if (e->isVisibleTo(form)) editors.push_back(e);
        return editors.size() == 4;
      }));
      QCoreApplication::processEvents();
      for (LineEditor* e : editors) {
        for (const char* key : {"lineName", "lineNet"}) {
          auto* label = e->findChild<FitLabel*>(QString::fromLatin1(key));
          ASSERT_NE(label, nullptr) << key;
          EXPECT_FALSE(label->text().isEmpty()) << key;
          // Whole, whether on one line or broken into lines.
          EXPECT_EQ(label->shownText().replace(QLatin1Char('\n'), QLatin1Char(' ')), label->text())
              << key << " cut in " << h.name;
        }
        // The amount and the remove button stay whole inside the line.
        for (const char* key : {"lineAmount", "lineRemove"}) {
          auto* w = e->findChild<QWidget*>(QString::fromLatin1(key));
          ASSERT_NE(w, nullptr) << key;
          EXPECT_TRUE(e->rect().contains(QRect(w->mapTo(e, QPoint(0, 0)), w->size()))) << key << " out of its line";
          EXPECT_GE(w->width(), w->sizeHint().width()) << key << " squeezed";
        }
      }
      saveShot(&root.window(), QStringLiteral("line_texts_") + QString::fromStdString(tag));
    }
  }
}

namespace {

// Empty when `w` lies wholly inside every widget around it up to the window.
std::string outside(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
    if (!p->rect().contains(r))
      return nameOf(w) + " at x " + std::to_string(r.left()) + ".." + std::to_string(r.right()) + ", y " +
             std::to_string(r.top()) + ".." + std::to_string(r.bottom()) + " is cut by " + nameOf(p) + " (" +
             std::to_string(p->width()) + "x" + std::to_string(p->height()) + ")";
    if (p->isWindow()) break;
  }
  return {};
}

// What of a chip strip under `scope` cannot be brought into sight: a strip whose view is cut by
// what holds it, or a chip not wholly in the view once the strip is scrolled to that chip's end;
// and a chip outside any strip that is cut. Empty when every chip can be read whole.
std::string cutChips(QWidget* scope) {
  std::string out;
  for (PillChip* chip : scope->findChildren<PillChip*>()) {
    if (!chip->isVisibleTo(scope->window())) continue;
    if (chip->shownText() != chip->text()) out += " \"" + chip->text().toStdString() + "\" elided;";
    QScrollArea* strip = nullptr;
    for (QWidget* p = chip->parentWidget(); p && p != scope && !strip; p = p->parentWidget())
      strip = qobject_cast<QScrollArea*>(p);
    if (!strip || strip->widget() != chip->parentWidget()) {
      if (const std::string h = outside(chip); !h.empty()) out += " " + h + ";";
      continue;
    }
    if (const std::string h = outside(strip->viewport()); !h.empty())
      out += " the strip of \"" + chip->text().toStdString() + "\": " + h + ";";
    QScrollBar* bar = strip->horizontalScrollBar();
    const int x = chip->mapTo(strip->widget(), QPoint(0, 0)).x();
    bar->setValue(std::max(0, x + chip->width() - strip->viewport()->width()));
    QCoreApplication::processEvents();
    const QRect r(chip->mapTo(strip->viewport(), QPoint(0, 0)), chip->size());
    if (!strip->viewport()->rect().contains(r))
      out += " \"" + chip->text().toStdString() + "\" at " + std::to_string(r.left()) + ".." +
             std::to_string(r.right()) + " never wholly in its strip (0.." +
             std::to_string(strip->viewport()->width() - 1) + ");";
    bar->setValue(0);
  }
  return out;
}

}  // namespace

TEST(LineTextsFit, EveryChipOfThePanelAndTheSideSheetCanBeReadWhole) {
  const TextsHost hosts[] = {{{1280, 720}, 1, false, "panel_trades_1280x720"},
                             {{1280, 720}, 0, false, "panel_summary_1280x720"},
                             {{1366, 768}, 1, false, "panel_trades_1366x768"},
                             {{1280, 720}, 2, true, "sheet_1280x720"}};
  for (const char* lang : {"en", "ml"}) {
    for (const TextsHost& h : hosts) {
      const std::string tag = std::string(lang) + "_" + h.name;
      SCOPED_TRACE(tag);
      Root root(h.size);
      passGate(root, QString::fromLatin1(lang));
      PurchaseEntry* form = openForm(root, h);
      ASSERT_NE(form, nullptr);
      ASSERT_TRUE(waitFor([&] { return form->findChildren<PillChip*>().size() >= 5; }));
      QCoreApplication::processEvents();
      QWidget* scope = form;
      if (!h.sheet) {
        // The panel and the screen beside it: the kind chips and the period chips too.
        scope = shellOf(root)->findChild<QWidget*>(QStringLiteral("shellTabs"));
      }
      EXPECT_EQ(cutChips(scope), "");
      saveShot(&root.window(), QStringLiteral("line_texts_chips_") + QString::fromStdString(tag));
    }
  }
}
