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
#include "ui/keypad/keypad_geometry.h"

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
    if (c.unicode() < 128)
      QTest::keyClick(w, c.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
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
      const std::string where =
          std::string(lang) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height());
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
      keypadShot(
          &p.root.window(),
          QStringLiteral("saved_message_%1_%2x%3").arg(QString::fromLatin1(lang)).arg(size.width()).arg(size.height()));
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
      const std::string where =
          std::string(lang) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height());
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
                                       .arg(QString::fromLatin1(lang))
                                       .arg(size.width())
                                       .arg(size.height()));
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

namespace {

// One Tab from whatever has the focus, as the keyboard sends it.
void tabKey(Pad& p, bool back = false) {
  walk::keepActive(&p.root.window());
  QWidget* from = QApplication::focusWidget();
  QTest::keyClick(from ? from : &p.root.window(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                  back ? Qt::ShiftModifier : Qt::NoModifier);
  walk::settle();
}

// Tabs until the control of that name has the focus; false when a whole round misses it.
bool tabToStop(Pad& p, const QString& name) {
  for (int i = 0; i < 80; ++i) {
    if (focusName() == name) return true;
    tabKey(p);
  }
  return focusName() == name;
}

// The stops of the keypad screen, in the order Tab meets them in one round of the window.
QStringList keypadRound(Pad& p, std::vector<QWidget*>* widgets = nullptr) {
  QStringList names;
  p.root.find<QWidget>(QStringLiteral("navTab0"))->setFocus(Qt::TabFocusReason);
  walk::settle();
  for (int i = 0; i < 80; ++i) {
    tabKey(p);
    QWidget* f = QApplication::focusWidget();
    if (!f || f->objectName() == QLatin1String("navTab0")) break;
    if (!p.s->isAncestorOf(f)) continue;
    EXPECT_EQ(walk::notWhole(f), "") << "Tab reached a control cut from view";
    names << (f->property("lineId").isValid() ? QStringLiteral("line") : f->objectName());
    if (widgets) widgets->push_back(f);
  }
  return names;
}

}  // namespace

// At the smallest window the keypad is the whole bill by keyboard: Tab meets every control from
// the party row down to the item keys in reading order, letters pick an item by its code, and a
// weight, a rate, a total with its round-off and Save make the bill in the book.
TEST(KeypadKeyboard, ABillByKeyboardAloneAtThePhoneSize) {
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    Pad p(QSize(360, 600), QString::fromLatin1(lang));
    ASSERT_NE(p.s, nullptr);
    const QStringList digits{"key7", "key8", "key9", "key4", "key5", "key6",
                             "key1", "key2", "key3", "key.", "key0", "key00"};
    const QStringList keys{"keyBackspace", "keyRupee", "keyBag"};
    // The bars, the readout, the footer, the digit block, the key block and its item pages.
    QStringList want{"farmerRow",   "entryDate", "keypadNewSale", "ratesNotSet", "keypadDisplay",
                     "keypadTotal", "paidChip",  "accountChip",   "keypadSave"};
    want << digits << keys;
    const std::vector<Item> items = keypadItems(p.ledger().state().items(), p.ledger().state().purchaseCounts());
    ASSERT_GE(items.size(), 2u);
    for (const Item& i : items) want << QStringLiteral("item") + QString::fromStdString(*i.code);
    const QStringList first = keypadRound(p);
    EXPECT_EQ(first, want) << first.join(QLatin1Char(' ')).toStdString();

    // Letters pick by code: "c" waits (no code is C alone), the second "c" names Coconut.
    p.root.find<QWidget>(QStringLiteral("navTab0"))->setFocus(Qt::TabFocusReason);
    keyboard(p, QStringLiteral("12.5c"));
    EXPECT_EQ(p.s->input().typedCode(), QStringLiteral("C"));
    EXPECT_TRUE(p.draft().lines.empty());
    keypadShot(&p.root.window(), QStringLiteral("keyboard_code_waiting_%1_360x600").arg(QString::fromLatin1(lang)));
    keyboard(p, QStringLiteral("c"));
    ASSERT_EQ(p.draft().lines.size(), 1u);
    EXPECT_EQ(p.draft().lines[0].itemId, itemId(p.root, "CC"));
    EXPECT_EQ(p.draft().lines[0].kg, "12.5");
    EXPECT_EQ(p.s->input().typedCode(), QString());
    // A letter no code goes on with is refused and types nothing.
    const int rejects = p.s->rejects();
    keyboard(p, QStringLiteral("q"));
    EXPECT_EQ(p.s->rejects(), rejects + 1);
    EXPECT_EQ(p.draft().lines.size(), 1u);

    // With a line, its row comes between the bars and the readout.
    std::vector<QWidget*> stops;
    const QStringList round = keypadRound(p, &stops);
    ASSERT_GE(round.indexOf(QStringLiteral("line")), 0) << round.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(round.indexOf(QStringLiteral("line")), round.indexOf(QStringLiteral("keypadNewSale")) + 1);
    // Down the screen from the party row to Save, each stop reads after the one before.
    const int save = static_cast<int>(round.indexOf(QStringLiteral("keypadSave")));
    for (int i = 1; i <= save; ++i)
      EXPECT_TRUE(walk::readsAfter(stops[i - 1], stops[i], &p.root.window()))
          << round[i - 1].toStdString() << " → " << round[i].toStdString();

    // The rate: 38 typed, then ₹ reached by Tab and pressed with Space.
    p.root.find<QWidget>(QStringLiteral("navTab0"))->setFocus(Qt::TabFocusReason);
    keyboard(p, QStringLiteral("38"));
    ASSERT_TRUE(tabToStop(p, QStringLiteral("keyRupee")));
    keypadShot(&p.root.window(), QStringLiteral("keyboard_focus_rupee_%1_360x600").arg(QString::fromLatin1(lang)));
    keyboard(p, Qt::Key_Space);
    EXPECT_EQ(p.draft().lines[0].rate, "38");
    EXPECT_EQ(p.draft().lines[0].id, *p.s->selected());
    // The round-off: Enter on the total lets the keys type the bill's total, 480.
    ASSERT_TRUE(tabToStop(p, QStringLiteral("keypadTotal")));
    keypadShot(&p.root.window(), QStringLiteral("keyboard_focus_total_%1_360x600").arg(QString::fromLatin1(lang)));
    keyboard(p, Qt::Key_Return);
    ASSERT_TRUE(p.s->typingTotal());
    EXPECT_EQ(focusName(), "keypadTotal");
    keyboard(p, QStringLiteral("480"));
    const Paise roundOff = 48000 - p.draft().lineTotal();
    EXPECT_NE(roundOff, 0);
    EXPECT_EQ(p.draft().roundOff(), roundOff);
    // Save reached by Tab, pressed with Enter.
    ASSERT_TRUE(tabToStop(p, QStringLiteral("keypadSave")));
    keypadShot(&p.root.window(), QStringLiteral("keyboard_focus_save_%1_360x600").arg(QString::fromLatin1(lang)));
    keyboard(p, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return billsIn(p.root) == 1; }));
    BookReader book(bookPath(p.root));
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM bills"), 1);
    EXPECT_EQ(book.count("SELECT round_off FROM bills"), roundOff);
    EXPECT_EQ(book.count("SELECT rate FROM trades"), 3800);
    EXPECT_EQ(book.count("SELECT quantity * 1000 FROM trades"), 12500);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM trades t JOIN items i ON i.id = t.item_id WHERE i.code = 'CC'"), 1);
    EXPECT_TRUE(p.draft().lines.empty());
  }
}

// Backspace takes back a waiting letter before the weight; Enter picks the waiting code rather
// than saving; any other key drops the letters.
TEST(KeypadKeyboard, WaitingLettersTakeBackspaceAndEnterFirst) {
  Pad p(QSize(360, 600));
  ASSERT_NE(p.s, nullptr);
  auto* shell = shellOf(p.root);
  ASSERT_NE(shell, nullptr);
  p.root.find<QWidget>(QStringLiteral("navTab0"))->setFocus(Qt::TabFocusReason);
  keyboard(p, QStringLiteral("7c"));
  keyboard(p, Qt::Key_Backspace);
  EXPECT_EQ(p.s->input().typedCode(), QString());
  EXPECT_EQ(p.s->typed(), QStringLiteral("7"));
  // Enter on letters that name no code refuses them rather than saving.
  keyboard(p, QStringLiteral("c"));
  const int rejects = p.s->rejects();
  keyboard(p, Qt::Key_Return);
  EXPECT_EQ(p.s->rejects(), rejects + 1);
  EXPECT_EQ(p.s->input().typedCode(), QString());
  EXPECT_FALSE(p.s->saving());
  // Upper and lower case alike: "D" waits for the rest of "DA".
  keyboard(p, QStringLiteral("D"));
  EXPECT_TRUE(p.draft().lines.empty());
  keyboard(p, QStringLiteral("a"));
  ASSERT_EQ(p.draft().lines.size(), 1u);
  EXPECT_EQ(p.draft().lines[0].itemId, itemId(p.root, "DA"));
  // A digit after a waiting letter drops it and types on.
  keyboard(p, QStringLiteral("5c6"));
  EXPECT_EQ(p.s->input().typedCode(), QString());
  EXPECT_EQ(p.s->typed(), QStringLiteral("56"));
  EXPECT_EQ(p.draft().lines.size(), 1u);
  EXPECT_EQ(billsIn(p.root), 0);
}
