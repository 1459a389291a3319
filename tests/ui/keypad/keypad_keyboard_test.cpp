// The keypad screen in the shell's phone layout on a desktop: the keyboard types into the keypad
// wherever the shell put the focus, the "Saved" message stands clear of the bottom bar, and the
// party sheet scrolls, keeps its label and capitalises the names typed into it.
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "../keyboard_walk.h"
#include "../text_fit.h"
#include "keypad_fixture.h"
#include "ui/home_shell.h"
#include "ui/keypad/fit_label.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// The phone layout of a desktop window, and the shortest window the program allows.
const std::vector<QSize>& phoneWindows() {
  static const std::vector<QSize> s{QSize(420, 740), QSize(360, 600)};
  return s;
}

using walk::focusName;

// Keys as the keyboard sends them: to whatever has the focus.
void keyboard(Pad& p, Qt::Key key) {
  QWidget* to = QApplication::focusWidget();
  QTest::keyClick(to ? to : &p.root.window(), key);
  Pad::settle();
}
void keyboard(Pad& p, const QString& text) {
  for (QChar c : text) {
    QWidget* to = QApplication::focusWidget();
    QTest::keyClick(to ? to : &p.root.window(), c.toLatin1());
    Pad::settle();
  }
}

// Text as typed, one key per character; letters beyond ASCII come as the text of an unnamed key.
void typeInto(QWidget* w, const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 128) QTest::keyClick(w, c.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

int billsIn(Root& root) { return static_cast<int>(root.gen().ledger().state().bills().size()); }

}  // namespace

TEST(KeypadKeyboard, DigitsBackspaceAndEnterTypeIntoTheKeypadWhereverTheShellPutTheFocus) {
  for (const QSize& size : phoneWindows()) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    Pad p(size);
    ASSERT_NE(p.s, nullptr);
    // The shell's first focus is its Home entry, and the header's controls are a Tab away.
    for (const char* from : {"navTab0", "languageChip", "segmentEntry"}) {
      SCOPED_TRACE(from);
      p.root.find<QWidget>(QString::fromLatin1(from))->setFocus(Qt::TabFocusReason);
      ASSERT_EQ(focusName(), from);
      keyboard(p, QStringLiteral("12.5"));
      EXPECT_EQ(p.s->typed(), QStringLiteral("12.5"));
      keyboard(p, Qt::Key_Backspace);
      EXPECT_EQ(p.s->typed(), QStringLiteral("12."));
      // A second point is refused as the key's is.
      const int rejects = p.s->rejects();
      keyboard(p, QStringLiteral("."));
      EXPECT_EQ(p.s->rejects(), rejects + 1);
      while (!p.s->typed().isEmpty()) keyboard(p, Qt::Key_Backspace);
    }
    // A whole bill: the weight and the rate by keyboard, the item and ₹ by their keys, Enter saves.
    p.root.find<QWidget>(QStringLiteral("navTab0"))->setFocus(Qt::TabFocusReason);
    keyboard(p, QStringLiteral("10"));
    p.press("itemCC");
    p.root.find<QWidget>(QStringLiteral("navTab0"))->setFocus(Qt::TabFocusReason);
    keyboard(p, QStringLiteral("38"));
    p.press("keyRupee");
    ASSERT_EQ(p.draft().lines.size(), 1u);
    EXPECT_EQ(p.draft().lines[0].rate, "38");
    keyboard(p, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return billsIn(p.root) == 1; }));
    EXPECT_TRUE(p.draft().lines.empty());
    ASSERT_TRUE(waitFor([&] { return p.message() != nullptr; }));
  }
}

TEST(KeypadKeyboard, FieldsSheetsAndOtherViewsKeepTheirKeys) {
  Pad p(QSize(420, 740));
  ASSERT_NE(p.s, nullptr);
  // A bill that a stray Enter would save.
  p.line(QStringLiteral("10"), "CC");
  p.press({"key3", "key8", "keyRupee"});
  // The party sheet's search takes the digits and its Enter picks; the keypad types nothing.
  QLineEdit* search = p.openPartySheet(QString());
  ASSERT_NE(search, nullptr);
  ASSERT_TRUE(waitFor([&] { return search->hasFocus(); }));
  keyboard(p, QStringLiteral("42"));
  EXPECT_EQ(search->text(), QStringLiteral("42"));
  EXPECT_EQ(p.s->typed(), QString());
  keyboard(p, Qt::Key_Backspace);
  EXPECT_EQ(search->text(), QStringLiteral("4"));
  keyboard(p, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return openOverlays(&p.root.window()).isEmpty(); }));
  Pad::settle();
  EXPECT_EQ(billsIn(p.root), 0) << "the sheet's Enter also saved the bill";
  EXPECT_EQ(p.draft().lines.size(), 1u);
  // Enter on a focused bar entry presses it, rather than saving.
  p.root.find<QWidget>(QStringLiteral("navTab1"))->setFocus(Qt::TabFocusReason);
  keyboard(p, Qt::Key_Return);
  EXPECT_EQ(shellOf(p.root)->currentTab(), 1);
  // On another tab the keypad is not shown and types nothing.
  keyboard(p, QStringLiteral("5"));
  EXPECT_EQ(p.s->typed(), QString());
  shellOf(p.root)->setCurrentTab(0);
  // Nor behind the Summary view.
  shellOf(p.root)->setSummary(true);
  p.root.find<QWidget>(QStringLiteral("navTab0"))->setFocus(Qt::TabFocusReason);
  keyboard(p, QStringLiteral("5"));
  EXPECT_EQ(p.s->typed(), QString());
}

// The one-second "Saved" message with its Undo stands above the bottom bar, where a late click on
// it cannot land on a tab; where the window has no bottom bar it keeps its place at the bottom.
TEST(KeypadKeyboard, TheSavedMessageStandsAboveTheBottomBar) {
  for (const char* lang : {"en", "ml"}) {
    for (const QSize& size : phoneWindows()) {
      const std::string where = std::string(lang) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height());
      SCOPED_TRACE(where);
      Pad p(size, QString::fromLatin1(lang));
      ASSERT_NE(p.s, nullptr);
      p.line(QStringLiteral("10"), "CC");
      p.press({"key3", "key8", "keyRupee", "keypadSave"});
      ASSERT_TRUE(waitFor([&] { return p.message() != nullptr; }));
      Pad::settle();
      auto check = [&](const std::string& at) {
        SnackBar* bar = p.message();
        ASSERT_NE(bar, nullptr) << at;
        ASSERT_NE(bar->actionButton(), nullptr) << at;
        const QRect m = onWindow(bar);
        EXPECT_TRUE(p.root.window().rect().contains(m)) << at;
        auto* bottom = p.root.find<QWidget>(QStringLiteral("bottomBar"));
        if (bottom && bottom->isVisible()) {
          EXPECT_LT(m.bottom(), onWindow(bottom).top()) << at << ": the message covers the bottom bar";
        } else {
          EXPECT_EQ(m.bottom(), p.root.window().height() - 25) << at;
        }
      };
      check("keypad");
      keypadShot(&p.root.window(), QStringLiteral("saved_message_%1_%2x%3")
                                       .arg(QString::fromLatin1(lang)).arg(size.width()).arg(size.height()));
      // The window changing size while it shows: a taller bar, then none.
      for (const QSize& next : {QSize(700, 740), QSize(1280, 720), size}) {
        p.root.window().resize(next);
        Pad::settle();
        check(std::to_string(next.width()) + "x" + std::to_string(next.height()));
      }
    }
  }
}

namespace {

// Twelve parties whose names hold "ravi": the sheet lists eight of them, the add row and walk-in.
void manyParties(Pad& p) {
  for (int i = 0; i < 12; ++i) {
    PartiesInsert opt;
    opt.place = std::string("Kodur");
    test::wait(p.ledger().addParty(PartiesCompanion::insert("Ravi " + std::to_string(10 + i), opt)));
  }
  ASSERT_TRUE(waitFor([&] { return p.ledger().state().parties().size() >= 12; }));
}

Overlay* sheetOf(Pad& p) {
  const auto open = openOverlays(&p.root.window());
  return open.isEmpty() ? nullptr : open.back();
}

// Until the sheet has taken its place for the rows it lists.
bool settled(Overlay* o, int rows) {
  QRect last;
  int still = 0;
  return waitFor([&] {
    Pad::settle();
    int shown = 0;
    for (FarmerOptionRow* r : o->findChildren<FarmerOptionRow*>()) shown += r->isVisible();
    const QRect now = o->panel()->geometry();
    still = now == last ? still + 1 : 0;
    last = now;
    return shown == rows && still >= 2;
  });
}

}  // namespace

// A full sheet on a short window scrolls its rows, with the search kept in view; a short list
// takes only the height it needs.
TEST(KeypadPartySheet, AFullListScrollsOnShortWindowsAndAShortOneFitsItsRows) {
  for (const char* lang : {"en", "ml"}) {
    for (const QSize& size : phoneWindows()) {
      const std::string where = std::string(lang) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height());
      SCOPED_TRACE(where);
      Pad p(size, QString::fromLatin1(lang));
      ASSERT_NE(p.s, nullptr);
      manyParties(p);
      QLineEdit* search = p.openPartySheet(QStringLiteral("ravi"));
      ASSERT_NE(search, nullptr);
      Pad::settle();
      Overlay* o = sheetOf(p);
      ASSERT_NE(o, nullptr);
      ASSERT_TRUE(settled(o, 10));
      const QRect win = p.root.window().rect();
      EXPECT_TRUE(win.contains(onWindow(o->panel()))) << "the sheet runs past the window";
      auto* area = o->findChild<QScrollArea*>(QStringLiteral("farmerOptions"));
      ASSERT_NE(area, nullptr) << "the rows stand in no scrolling list";
      QList<FarmerOptionRow*> rows;
      for (FarmerOptionRow* r : area->findChildren<FarmerOptionRow*>())
        if (r->isVisible()) rows << r;
      ASSERT_EQ(rows.size(), 10);
      // Every row can be brought whole into view, the search staying where it is.
      const QRect searchAt = onWindow(search);
      const QRect view = onWindow(area->viewport());
      EXPECT_TRUE(win.contains(view));
      for (FarmerOptionRow* r : rows) {
        area->ensureWidgetVisible(r, 0, 0);
        Pad::settle();
        EXPECT_TRUE(view.contains(onWindow(r))) << r->text().toStdString() << " is cut";
        EXPECT_EQ(onWindow(search), searchAt);
      }
      if (size.height() <= 600) {
        EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << "ten rows fit a 600-high window";
        EXPECT_EQ(o->panel()->height(), win.height());
      }
      keypadShot(&p.root.window(), QStringLiteral("party_sheet_full_%1_%2x%3")
                                       .arg(QString::fromLatin1(lang)).arg(size.width()).arg(size.height()));
      // One match: the add row and walk-in, at their own height.
      search->clear();
      QTest::keyClicks(search, QStringLiteral("ravi 15"));
      ASSERT_TRUE(settled(o, 2));
      EXPECT_LT(o->panel()->height(), win.height() / 2);
      EXPECT_FALSE(area->verticalScrollBar()->isVisible());
      for (FarmerOptionRow* r : area->findChildren<FarmerOptionRow*>()) {
        if (r->isVisible()) {
          EXPECT_TRUE(onWindow(area->viewport()).contains(onWindow(r))) << r->text().toStdString();
        }
      }
    }
  }
}

// The search capitalises each word as it is typed, so a name typed in lower case is added
// capitalised; its label stays above it once typing starts.
TEST(KeypadPartySheet, NamesAreCapitalisedAndTheLabelStays) {
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    Pad p(QSize(420, 740), QString::fromLatin1(lang));
    ASSERT_NE(p.s, nullptr);
    const AppLocalizations& t = appLocalizations(QString::fromLatin1(lang) == QLatin1String("ml"));
    struct Case {
      QString typed, shown;
    };
    const Case cases[] = {
        {QStringLiteral("ravi kodur"), QStringLiteral("Ravi Kodur")},
        {QStringLiteral("  anil  k"), QStringLiteral("  Anil  K")},
        {QStringLiteral("RAJU"), QStringLiteral("RAJU")},
        {QString::fromUtf8("രവി കോടൂർ"), QString::fromUtf8("രവി കോടൂർ")},
        {QStringLiteral("2nd stall"), QStringLiteral("2nd Stall")},
    };
    QLineEdit* search = p.openPartySheet(QString());
    ASSERT_NE(search, nullptr);
    auto* label = sheetOf(p)->findChild<QLabel*>(QStringLiteral("farmerSearchLabel"));
    ASSERT_NE(label, nullptr) << "the search has no label of its own";
    for (const Case& c : cases) {
      search->clear();
      typeInto(search, c.typed);
      Pad::settle();
      EXPECT_EQ(search->text(), c.shown) << c.typed.toStdString();
      EXPECT_TRUE(label->isVisible());
      EXPECT_EQ(label->text(), t.farmerLabel());
      EXPECT_LT(onWindow(label).bottom(), onWindow(search).top());
    }
    if (QString::fromLatin1(lang) == QLatin1String("en")) {
      search->clear();
      QTest::keyClicks(search, QStringLiteral("ravi kodur"));
      Pad::settle();
      keypadShot(&p.root.window(), QStringLiteral("party_sheet_typed_en"));
    } else {
      keypadShot(&p.root.window(), QStringLiteral("party_sheet_typed_ml"));
      search->clear();
      QTest::keyClicks(search, QStringLiteral("ravi kodur"));
    }
    // Enter adds the name as shown.
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
      const Party* party = p.ledger().state().party(p.draft().partyId);
      return party != nullptr;
    }));
    EXPECT_EQ(p.ledger().state().party(p.draft().partyId)->name, "Ravi Kodur");
    BookReader book(bookPath(p.root));
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM parties WHERE name = 'Ravi Kodur'"), 1);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM parties WHERE name = 'ravi kodur'"), 0);
  }
}
