// Nothing on the keypad screen is cut on small windows, in either language: every shown control
// lies inside the window (or, in the lines, inside the list's width), and every text either fits
// or ends in "…". Malayalam carries the longest texts.
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>

#include "../text_fit.h"
#include "keypad_fixture.h"
#include "ui/controls/keypad_key.h"
#include "ui/controls/pill_chip.h"
#include "ui/keypad/fit_label.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// The scroll area a widget is shown through, below `top`.
QScrollArea* scrolledIn(QWidget* w, QWidget* top) {
  for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
    if (auto* a = qobject_cast<QScrollArea*>(p); a && a->widget() && (a->widget() == w || a->widget()->isAncestorOf(w)))
      return a;
  return nullptr;
}

// Whether a shown text is whole, or cut and marked so.
bool wholeOrMarked(const QString& shown, const QString& full) { return shown == full || shown.endsWith(kEllipsis); }

// Checks every shown control under `top`.
void expectPadNothingCut(QWidget* top, const std::string& where) {
  Pad::settle();
  QWidget* win = top->window();
  const QRect winR = win->rect();
  int checked = 0;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->width() <= 0 || w->height() <= 0) continue;
    const std::string what = where + ": " + nameAndText(w);
    const QRect r = onWindow(w);
    if (QScrollArea* area = scrolledIn(w, top)) {
      // The lines scroll up and down only; chip rows and the item grid scroll sideways by design.
      if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        const QRect vp = onWindow(area->viewport());
        EXPECT_GE(r.left(), vp.left()) << what;
        EXPECT_LE(r.right(), vp.right()) << what;
      }
    } else {
      EXPECT_TRUE(winR.contains(r)) << what << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    ++checked;
    if (auto* f = qobject_cast<FieldBoxButton*>(w)) {
      const QStringList lines = f->shownLabel();
      EXPECT_TRUE(lines.join(QLatin1Char(' ')) == f->label() || lines.back().endsWith(kEllipsis)) << what;
      EXPECT_TRUE(wholeOrMarked(f->shownValue(), f->value())) << what;
      EXPECT_FALSE(f->shownValue().isEmpty() && !f->value().isEmpty()) << what << " shows no value";
      if (lines.join(QLatin1Char(' ')) != f->label() || f->shownValue() != f->value()) {
        EXPECT_FALSE(f->toolTip().isEmpty()) << what << " cut without a tooltip";
      }
      // Its label keeps to half the box.
      EXPECT_LE(f->shownLabelWidth(), (f->width() - 16) / 2) << what;
    } else if (auto* fl = qobject_cast<FitLabel*>(w)) {
      const QStringList lines = fl->shownText().split(QLatin1Char('\n'));
      EXPECT_TRUE(wholeOrMarked(lines.join(QLatin1Char(' ')), fl->text())) << what;
      QFont font = fl->font();
      font.setPointSizeF(font.pointSizeF() * fl->shownScale());
      const QFontMetrics fm(font);
      for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), fl->contentsRect().width()) << what;
      EXPECT_LE(fm.height() * lines.size(), fl->contentsRect().height() + 1) << what << " lines overlap";
      if (fl->shownText() != fl->text()) {
        EXPECT_EQ(fl->toolTip(), fl->text()) << what;
      }
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->text().isEmpty()) continue;
      if (l->wordWrap()) {
        EXPECT_LE(l->heightForWidth(l->contentsRect().width()), l->height() + 1) << what;
      } else {
        EXPECT_LE(l->fontMetrics().size(0, l->text()).width(), l->contentsRect().width() + 1) << what;
      }
    } else if (qobject_cast<KeypadKey*>(w)) {
      // Keys shrink their own text to fit.
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      if (b->text().isEmpty() && b->icon().isNull()) continue;
      EXPECT_GE(b->width() + 1, b->sizeHint().width())
          << what << " is " << b->width() << " of " << b->sizeHint().width();
      if (b->property("fullText").isValid()) {
        const QString shown = b->text().split(QLatin1Char('\n')).join(QLatin1Char(' '));
        EXPECT_TRUE(wholeOrMarked(shown, b->property("fullText").toString())) << what;
      }
    }
  }
  EXPECT_GT(checked, 10) << where;
}

// Whether a text was shortened to fit.
bool cut(QWidget* w) {
  if (auto* f = qobject_cast<FitLabel*>(w)) return f->shownText() != f->text();
  return false;
}

struct PadSize {
  QSize size;
  bool tablet;
  const char* name;
};

const std::vector<PadSize>& sizes() {
  static const std::vector<PadSize> s{{QSize(400, 800), false, "400x800"},
                                      {QSize(360, 640), false, "360x640"},
                                      {QSize(1000, 600), false, "1000x600"},
                                      {QSize(1200, 800), true, "tablet"},
                                      {QSize(800, 1200), true, "tablet_portrait"}};
  return s;
}

// The keypad on the given size; the tablet layout stands over the shell as its screen.
void aim(Pad& p, const PadSize& z) {
  if (!z.tablet) return;
  auto* t = new KeypadEntryScreen(p.root.gen(), p.root.gen().purchaseDraft(), /*tablet=*/true, &p.root.window());
  t->setGeometry(QRect(QPoint(0, 0), z.size));
  t->show();
  t->raise();
  p.s = t;
  Pad::settle();
}

// A party with a long name and place, three lines of the longest item names, a part payment.
std::string longBill(Pad& p) {
  PartiesInsert opt;
  opt.place = std::string("Kodungallur Puthenchira");
  const std::string id =
      test::wait(p.ledger().addParty(PartiesCompanion::insert("Raveendran Kunhikrishnan Menon", opt)));
  EXPECT_TRUE(waitFor([&] { return p.ledger().state().party(id) != nullptr; }));
  return id;
}

void typeLines(Pad& p) {
  p.line(QStringLiteral("1234.5"), "RA");
  p.press({"key4", "key2", "key0", "key.", "key5", "keyRupee"});
  p.line(QStringLiteral("10"), "DA");
  p.press({"key3", "key8", "keyRupee"});
  p.line(QStringLiteral("5"), "GA");
}

}  // namespace

TEST(KeypadFit, NothingIsCutAtAnySizeInEitherLanguage) {
  for (const PadSize& z : sizes()) {
    for (const char* lang : {"en", "ml"}) {
      const std::string where = std::string(lang) + " " + z.name;
      Pad p(z.tablet ? QSize(1200, 800) : z.size, QString::fromLatin1(lang), !z.tablet);
      if (z.tablet) p.root.window().resize(z.size);
      aim(p, z);
      ASSERT_NE(p.s, nullptr) << where;
      expectPadNothingCut(p.s, where + " empty");
      p.holder().setParty(longBill(p));
      typeLines(p);
      // Paid a little under the total: the rest choice stands before the figure.
      p.press({"paidChip", "paidChip", "key5", "key1", "key7", "key4", "key0", "key0"});
      EXPECT_TRUE(p.shown(QStringLiteral("restChoice")) != nullptr) << where;
      expectPadNothingCut(p.s, where + " paying");
      keypadShot(&p.root.window(),
                 QStringLiteral("fit_%1_%2_paying").arg(QString::fromLatin1(lang), QString::fromLatin1(z.name)));
      // An open line with its rate box picked: the editing row replaces the display row.
      const int64_t open = p.draft().lines[0].id;
      p.press(QStringLiteral("lineToggle%1").arg(open));
      p.press(QStringLiteral("boxrate%1").arg(open));
      ASSERT_TRUE(p.shown(QStringLiteral("boxReadoutValue")) != nullptr) << where;
      expectPadNothingCut(p.s, where + " editing");
      const QString prefix = QStringLiteral("fit_%1_%2").arg(QString::fromLatin1(lang), QString::fromLatin1(z.name));
      keypadShot(&p.root.window(), prefix + QStringLiteral("_line"));
      // On the phone the footer's summary is the first text to give way, and says so.
      if (!z.tablet && z.size.width() <= 400 && QString::fromLatin1(lang) == QStringLiteral("ml")) {
        auto* summary = p.shown<FitLabel>(QStringLiteral("keypadSummary"));
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(cut(summary)) << where;
        EXPECT_TRUE(summary->shownText().endsWith(kEllipsis)) << where;
      }
      // Totals typed: the round-off line shows too.
      p.press("leaveBox");
      QTest::mouseClick(p.shown(QStringLiteral("keypadTotal")), Qt::LeftButton);
      Pad::settle();
      ASSERT_TRUE(p.s->typingTotal()) << where;
      for (QChar c : QString::number(p.draft().total() / 100 - 3)) p.press(QStringLiteral("key") + c);
      expectPadNothingCut(p.s, where + " total");
      p.press("exactChip");
      // A line swiped away: the undo bar above the lines.
      p.holdUndoOffer();
      p.swipe(p.draft().lines[2].id);
      ASSERT_TRUE(p.s->undoRemoveShown()) << where;
      expectPadNothingCut(p.s, where + " removed");
      p.press("undoRemove");
      // The party sheet and the line form, over the screen.
      QLineEdit* search = p.openPartySheet(QStringLiteral("Raveendran"));
      ASSERT_NE(search, nullptr);
      Pad::settle();
      for (QWidget* o : openOverlays(&p.root.window())) expectPadNothingCut(o, where + " party sheet");
      keypadShot(&p.root.window(), prefix + QStringLiteral("_party"));
      ASSERT_TRUE(p.closeSheetAndOpenLineForm(search, p.draft().lines[0].id));
      for (QWidget* o : openOverlays(&p.root.window())) expectPadNothingCut(o, where + " line form");
      keypadShot(&p.root.window(), prefix + QStringLiteral("_line_form"));
    }
  }
}

TEST(KeypadFit, AnEditOfALongBillOnSmallPhones) {
  for (const QSize size : {QSize(400, 800), QSize(360, 640)}) {
    for (const char* lang : {"en", "ml"}) {
      const std::string where = std::string(lang) + " " + std::to_string(size.width());
      Pad p(size, QString::fromLatin1(lang));
      const std::string party = longBill(p);
      TradesCompanion line;
      line.itemId = itemId(p.root, "RA");
      line.quantity = 1234.5;
      line.rate = int64_t{42050};
      line.bagKg = 0.0;
      line.deductionPct = 0.0;
      BillsInsert opt;
      opt.partyId = Value<Nullable<std::string>>(Nullable<std::string>(party));
      const std::string id = test::wait(p.ledger().addBill(
          BillsCompanion::insert(TradeKind::purchase, DateTime::now().addDays(-3), opt), {line}, {}));
      ASSERT_TRUE(waitFor([&] { return p.ledger().state().bill(id) != nullptr; }));
      startEdit(p, id);
      ASSERT_TRUE(p.shown(QStringLiteral("tabletEditBar")) != nullptr) << where;
      const int64_t open = p.draft().lines[0].id;
      p.press(QStringLiteral("lineToggle%1").arg(open));
      p.press(QStringLiteral("boxbag%1").arg(open));
      expectPadNothingCut(p.s, where + " edit");
      // The farmer row gives way with "…" and keeps the date and sale buttons in the row.
      auto* farmer = p.shown<QPushButton>(QStringLiteral("farmerRow"));
      ASSERT_NE(farmer, nullptr);
      EXPECT_TRUE(farmer->text().endsWith(kEllipsis)) << where;
      EXPECT_EQ(farmer->toolTip(), QStringLiteral("Raveendran Kunhikrishnan Menon (Kodungallur Puthenchira)")) << where;
      keypadShot(&p.root.window(), QStringLiteral("fit_%1_%2_edit").arg(QString::fromLatin1(lang)).arg(size.width()));
    }
  }
}

// The window keeps a smallest size, and from there up the keypad's bottom row (".", "0", "00") and
// Save stand whole inside the window, above the bottom bar, with a bill of three lines: over the
// phone-sized sizes the window allows, narrowest and shortest first.
TEST(KeypadFit, TheBottomRowStaysInViewAtEverySizeDownToTheSmallest) {
  QSize smallest;
  {
    Root root(QSize(1280, 720));
    smallest = root.window().minimumSize();
    ASSERT_GT(smallest.width(), 0) << "the window keeps no smallest size";
    ASSERT_GT(smallest.height(), 0) << "the window keeps no smallest size";
    EXPECT_LE(smallest.width(), 360) << "the smallest phones stay allowed";
    root.window().resize(300, 380);
    QCoreApplication::processEvents();
    EXPECT_EQ(root.window().size(), smallest);
  }
  const int minW = smallest.width(), minH = smallest.height();
  std::vector<QSize> sizes;
  for (int w : {minW, 400, 500, 639}) {
    for (int h : {minH, 620, 639, 700, 900}) sizes.emplace_back(w, h);
  }
  for (int w : {640, 800, 1024, 1280, 1920}) {
    for (int h : {minH, 620, 639}) sizes.emplace_back(w, h);
  }
  for (const char* lang : {"en", "ml"}) {
    Pad p(sizes.front(), QString::fromLatin1(lang));
    ASSERT_NE(p.s, nullptr);
    p.holder().setParty(longBill(p));
    typeLines(p);
    for (const QSize& size : sizes) {
      const std::string where =
          std::string(lang) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height());
      p.root.window().resize(size);
      Pad::settle();
      ASSERT_EQ(p.root.window().size(), size) << where;
      KeypadEntryScreen* s = keypadOf(p.root);
      ASSERT_NE(s, nullptr) << where << ": phone-sized windows show the keypad";
      const QRect win = p.root.window().rect();
      QRect bar;
      if (auto* b = p.root.window().findChild<QWidget*>(QStringLiteral("bottomBar")); b && b->isVisible())
        bar = onWindow(b);
      for (const char* key : {"key.", "key0", "key00", "keypadSave"}) {
        auto* k = s->findChild<QWidget*>(QString::fromLatin1(key));
        ASSERT_NE(k, nullptr) << where << " " << key;
        ASSERT_TRUE(k->isVisible()) << where << " " << key;
        const QRect r = onWindow(k);
        EXPECT_TRUE(win.contains(r)) << where << ": " << key << " at " << r.y() << ".." << r.bottom() << " of "
                                     << win.height();
        EXPECT_FALSE(bar.intersects(r)) << where << ": " << key << " under the bottom bar";
      }
    }
  }
}

// A line's weights and its rate stand apart as two columns: the rate never runs on from the
// weights' last word, in either language, however the weights break.
TEST(KeypadFit, TheRateStandsApartFromTheWeights) {
  for (const char* lang : {"en", "ml"}) {
    for (const QSize& size : {QSize(420, 740), QSize(360, 600), QSize(400, 800)}) {
      const std::string where =
          std::string(lang) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height());
      Pad p(size, QString::fromLatin1(lang));
      ASSERT_NE(p.s, nullptr) << where;
      for (const char* kg : {"10", "22.5", "5", "100.25", "1234.5"}) {
        p.line(QString::fromLatin1(kg), "DA");
        p.press({"key4", "key2", "key0", "keyRupee"});
      }
      Pad::settle();
      for (const DraftLine& l : p.draft().lines) {
        auto* weights = p.shown<FitLabel>(QStringLiteral("lineWeights%1").arg(l.id));
        auto* rate = p.shown<QLabel>(QStringLiteral("lineRate%1").arg(l.id));
        ASSERT_NE(weights, nullptr) << where;
        ASSERT_NE(rate, nullptr) << where;
        QFont f = weights->font();
        f.setPointSizeF(f.pointSizeF() * weights->shownScale());
        int inkRight = 0;
        for (const QString& line : weights->shownText().split(QLatin1Char('\n')))
          inkRight = std::max(inkRight, QFontMetrics(f).horizontalAdvance(line));
        const int weightsEnd = weights->mapTo(p.s, QPoint(weights->contentsRect().left() + inkRight, 0)).x();
        const int rateStart = rate->mapTo(p.s, QPoint(rate->contentsRect().right() + 1, 0)).x() -
                              QFontMetrics(rate->font()).horizontalAdvance(rate->text());
        EXPECT_GE(rateStart - weightsEnd, 12) << where << ": \"" << weights->shownText().toStdString() << "\" then \""
                                              << rate->text().toStdString() << "\"";
      }
    }
  }
}
