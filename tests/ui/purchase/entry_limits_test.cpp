// The weight and money limits of the keypad on the desktop's entry screens: the purchase form's
// code box and line editors and the keypad's line form refuse a figure beyond them with the
// fields' own message, a bill holding one is never saved, and huge input is refused at once.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "../keypad/keypad_fixture.h"
#include "l10n/app_localizations.h"
#include "purchase_fixture.h"
#include "ui/forms/form_field.h"
#include "ui/purchase/code_box.h"
#include "ui/purchase/line_editor.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

const QString kDigits200(200, QLatin1Char('9'));

struct LimitsForm {
  Root root{QSize(1280, 720)};
  PurchaseEntry* form = nullptr;
  explicit LimitsForm(const QString& lang = QStringLiteral("en")) {
    passGate(root, lang);
    waitFor([&] { return (form = visibleForm(root)) != nullptr; });
  }
  PurchaseDraftCubit& draft() { return root.gen().purchaseDraft(); }
  const PurchaseDraft& d() { return draft().state(); }
  QLabel* label(QWidget* scope, const char* name) { return in<QLabel>(scope, name); }
  size_t bills() { return root.gen().ledger().state().bills().size(); }
};

bool showsText(QLabel* l, const QString& text) { return l && l->isVisible() && l->text() == text; }

// Lets the form's deferred work run: a count of turns, not a time.
void turns(int n = 5) {
  for (int i = 0; i < n; ++i) QCoreApplication::processEvents();
}

}  // namespace

// Typed into the code box, a weight or rate beyond the limit shows the message at once (more
// digits cannot mend it), Enter adds nothing and the text stays to be corrected.
TEST(EntryLimits, TheCodeBoxRefusesFiguresBeyondTheLimits) {
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    LimitsForm f(QString::fromLatin1(lang));
    ASSERT_NE(f.form, nullptr);
    const AppLocalizations& t = appLocalizations(QString::fromLatin1(lang) == QLatin1String("ml"));
    const struct {
      QString text;
      bool adds;
      QString message;  // which limit, for a refused text
    } cases[] = {
        {QStringLiteral("99999999 cc @99999"), false, t.weightTooLarge()},
        {QStringLiteral("100000 cc"), false, t.weightTooLarge()},
        {QStringLiteral("12 cc @10000000"), false, t.amountTooLarge()},
        {kDigits200 + QStringLiteral(" cc"), false, t.weightTooLarge()},
        {QStringLiteral("12 cc @") + kDigits200, false, t.amountTooLarge()},
        {QStringLiteral("99999.999 cc @9999999.99"), true, QString()},
    };
    CodeBox* box = f.form->codeBox();
    auto* errors = f.label(f.form, "codeErrors");
    ASSERT_NE(errors, nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text.left(40).toStdString());
      box->setFocus();
      box->clear();
      QTest::keyClicks(box, c.text);
      turns();
      const size_t before = f.d().lines.size();
      if (!c.adds) {
        EXPECT_TRUE(showsText(errors, c.message)) << errors->text().toStdString();
        saveShot(&f.root.window(), QStringLiteral("entry_limits_code_box_%1").arg(QString::fromLatin1(lang)));
      }
      QTest::keyClick(box, Qt::Key_Return);
      turns();
      EXPECT_EQ(f.d().lines.size(), before + (c.adds ? 1 : 0));
      EXPECT_EQ(box->text(), c.adds ? QString() : c.text);
    }
    // The line at both limits is a bill the book takes.
    ASSERT_EQ(f.d().lines.size(), 1u);
    f.form->startSave();
    ASSERT_TRUE(waitFor([&] { return liveBills(f.root) == 1; }));
    BookReader book(bookPath(f.root));
    EXPECT_EQ(book.count("SELECT rate FROM trades"), 999999999);
    EXPECT_EQ(book.count("SELECT quantity * 1000 FROM trades"), 99999999);
  }
}

// In a line's editor a quantity or rate beyond the limit refuses the save, which writes nothing,
// and the field then says why (never while the trader is still typing).
TEST(EntryLimits, LineEditorsRefuseFiguresBeyondTheLimits) {
  LimitsForm f;
  ASSERT_NE(f.form, nullptr);
  const AppLocalizations& t = appLocalizations(false);
  const int64_t id = f.draft().addLine(itemId(f.root, "CC"), 3000);
  f.draft().updateLine(id, {.kg = "10"});
  turns();
  LineEditor* e = f.form->editorOf(id);
  ASSERT_NE(e, nullptr);
  const QString kgOver = t.weightTooLarge(), rateOver = t.amountTooLarge();
  const struct {
    QLineEdit* field;
    const char* note;
    QString text;
    bool over;
    QString says;  // the note after a refused save, naming the limit as the book forms do
  } cases[] = {
      {e->kgField(), "lineKgNote", QStringLiteral("100000"), true, kgOver},
      {e->kgField(), "lineKgNote", QStringLiteral("99999999"), true, kgOver},
      {e->kgField(), "lineKgNote", kDigits200, true, kgOver},
      {e->kgField(), "lineKgNote", QStringLiteral("99999.999"), false, kgOver},
      {e->rateField(), "lineRateNote", QStringLiteral("10000000"), true, rateOver},
      {e->rateField(), "lineRateNote", kDigits200, true, rateOver},
      {e->rateField(), "lineRateNote", QStringLiteral("9999999.99"), false, rateOver},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.note) + " " + c.text.left(20).toStdString());
    c.field->setFocus();
    c.field->selectAll();
    QTest::keyClicks(c.field, c.text);
    turns();
    QLabel* note = f.label(e, c.note);
    if (c.over) {
      f.form->startSave();
      turns();
      EXPECT_TRUE(f.form->showErrors());
      EXPECT_TRUE(showsText(note, c.says));
      saveShot(&f.root.window(), QStringLiteral("entry_limits_line_editor_en"));
      EXPECT_EQ(liveBills(f.root), 0u) << "a line beyond the limit was saved";
      EXPECT_EQ(f.d().lines.size(), 1u);
    } else {
      EXPECT_FALSE(note && note->isVisible() && note->property("bad").toBool()) << note->text().toStdString();
    }
  }
  BookReader book(bookPath(f.root));
  EXPECT_EQ(book.count("SELECT COUNT(*) FROM bills"), 0);
}

// The keypad's line form on a phone-sized window: a quantity, rate or bag weight beyond the limit
// shows the message while typed, and the keypad's Save then refuses the bill.
TEST(EntryLimits, TheKeypadLineFormRefusesFiguresBeyondTheLimits) {
  for (const char* lang : {"en", "ml"}) {
    SCOPED_TRACE(lang);
    Pad p(QSize(360, 600), QString::fromLatin1(lang));
    ASSERT_NE(p.s, nullptr);
    const AppLocalizations& t = appLocalizations(QString::fromLatin1(lang) == QLatin1String("ml"));
    p.line(QStringLiteral("10"), "CC");
    p.press({"key3", "key8", "keyRupee"});
    ASSERT_EQ(p.draft().lines.size(), 1u);
    const int64_t id = p.draft().lines[0].id;
    QLineEdit* search = p.openPartySheet(QString());
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(p.closeSheetAndOpenLineForm(search, id));
    QWidget* form = p.root.window().findChild<QWidget*>(QStringLiteral("lineForm"));
    ASSERT_NE(form, nullptr);
    const QString kgOver = t.weightTooLarge(), rateOver = t.amountTooLarge();
    const struct {
      const char* field;
      QString text;
      bool over;
      QString says;
    } cases[] = {
        {"lineKgField", QStringLiteral("100000"), true, kgOver},
        {"lineKgField", kDigits200, true, kgOver},
        {"lineRateField", QStringLiteral("10000000"), true, rateOver},
        {"lineKgField", QStringLiteral("200"), false, {}},
        {"lineBagField", QStringLiteral("100000"), true, kgOver},
        {"lineRateField", QStringLiteral("9999999.99"), false, {}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.field) + " " + c.text.left(20).toStdString());
      auto* field = form->findChild<forms::FormField*>(QString::fromLatin1(c.field));
      ASSERT_NE(field, nullptr);
      field->edit()->setFocus();
      field->edit()->selectAll();
      QTest::keyClicks(field->edit(), c.text);
      turns();
      if (c.over) {
        EXPECT_EQ(field->error(), std::optional<QString>(c.says));
        keypadShot(&p.root.window(), QStringLiteral("entry_limits_line_form_%1").arg(QString::fromLatin1(lang)));
        field->edit()->selectAll();
        QTest::keyClick(field->edit(), Qt::Key_Delete);
        turns();
      } else {
        EXPECT_EQ(field->error(), std::nullopt);
      }
    }
    // Over the limit once more, then the keypad's Save: nothing written.
    auto* kg = form->findChild<forms::FormField*>(QStringLiteral("lineKgField"));
    kg->edit()->selectAll();
    QTest::keyClicks(kg->edit(), QStringLiteral("100000"));
    QTest::keyClick(kg->edit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return openOverlays(&p.root.window()).isEmpty(); }));
    const int rejects = p.s->rejects();
    p.press("keypadSave");
    EXPECT_EQ(p.s->rejects(), rejects + 1);
    EXPECT_TRUE(p.s->showErrors());
    BookReader book(bookPath(p.root));
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM bills"), 0);
  }
}
