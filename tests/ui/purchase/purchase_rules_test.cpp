// Tables of cases for the party options, the code box's shown errors and underlines, and the
// paid-with split, each tied to the examples the trader meets.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "purchase_fixture.h"
#include "ui/purchase/code_box.h"
#include "ui/purchase/paid_with_form.h"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

// The place stays empty unless a case gives one, so a query can match by place just where the case
// sets it up.
Party party(const std::string& id, const std::string& name, const std::string& place = "") {
  Party p;
  p.id = id;
  p.name = name;
  p.place = place;
  return p;
}

// Turns each option into one prefixed string and keeps their order, so a single vector comparison
// checks kind, text and position together. An option with neither a party nor a new name counts as
// the walk-in.
std::vector<std::string> describe(const std::vector<FarmerOption>& options) {
  std::vector<std::string> out;
  for (const auto& o : options) {
    if (o.party)
      out.push_back("party:" + o.party->name);
    else if (o.newName)
      out.push_back("new:" + o.newName->toStdString());
    else
      out.push_back("walkin");
  }
  return out;
}

// Both names get the same text, because these tests find items by their code and the language of
// the name plays no part.
Item item(const std::string& id, const std::string& code, const std::string& en) {
  Item i;
  i.id = id;
  i.code = Nullable<std::string>(code);
  i.nameEn = en;
  i.nameMl = en;
  return i;
}

}  // namespace

TEST(PurchaseRules, FarmerOptions) {
  std::vector<Party> twelve;
  // Numbers start at 10 so that text order equals number order up to "Anand 21". Counting from 0
  // would sort "Anand 10" before "Anand 2" and muddle the expected first eight.
  for (int i = 0; i < 12; ++i) twelve.push_back(party("t" + std::to_string(i), "Anand " + std::to_string(i + 10)));
  std::vector<Party> twelveAndExact = twelve;
  // "zz anand" contains the query but sorts last, so it falls outside the eight. "ANAND" on the
  // next line is added last yet sorts first, which pushes "Anand 17" out of the list and stops the
  // "new:anand" option.
  twelveAndExact.push_back(party("x", "zz anand"));
  twelveAndExact.push_back(party("y", "ANAND"));
  // Ravindran stands before Ravi here on purpose of order: the expected lists have them the other
  // way round, so they pass only if the options are sorted. Just Ravi has a place, so "kod" can
  // find him by that alone.
  const std::vector<Party> ravis = {party("1", "Ravindran"), party("2", "Ravi", "Kodur")};
  struct Case {
    const char* name;
    std::vector<Party> parties;
    QString query;
    std::vector<std::string> want;
  } cases[] = {
      {"a name equal to the query, ignoring case, adds no new name",
       ravis,
       "ravi",
       {"party:Ravi", "party:Ravindran", "walkin"}},
      {"found by place, then the new name", ravis, "kod", {"party:Ravi", "new:kod", "walkin"}},
      {"trimmed, in the case typed", ravis, "  Kod ", {"party:Ravi", "new:Kod", "walkin"}},
      {"nothing matches: add it, or walk-in", ravis, "Suma", {"new:Suma", "walkin"}},
      {"at most 8 parties, sorted by name",
       twelve,
       "anand",
       {"party:Anand 10", "party:Anand 11", "party:Anand 12", "party:Anand 13", "party:Anand 14", "party:Anand 15",
        "party:Anand 16", "party:Anand 17", "new:anand", "walkin"}},
      {"an exact name beyond the first 8 still stops the new name",
       twelveAndExact,
       "anand",
       {"party:ANAND", "party:Anand 10", "party:Anand 11", "party:Anand 12", "party:Anand 13", "party:Anand 14",
        "party:Anand 15", "party:Anand 16", "walkin"}},
      {"Malayalam names", {party("m", "രവി", "കോടൂർ")}, "കോടൂ", {"party:രവി", "new:കോടൂ", "walkin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(farmerOptions(makeRows(c.parties), c.query)), c.want);
  }
}

TEST(PurchaseRules, CodeBoxShowsAndHoldsBackErrors) {
  // Keys are upper case while some cases type "cc" or "da", which must still find their item.
  const std::map<std::string, Item> codes = {{"CC", item("cc", "CC", "Coconut")},
                                             {"DA", item("da", "DA", "Dry arecanut")}};
  const AppLocalizations& t = appLocalizations(false);
  using R = CodeErrorReason;
  // A half-open range in the typed text: in "22.5 XX 1.5 DA" the code XX covers 5 and 6, so it is
  // written as 5 to 7.
  struct Shown {
    size_t start, end;
    R reason;
  };
  struct Case {
    const char* text;
    // False stands for text still being typed, true for an attempt to add it. An unfinished end
    // such as the lone "22.5" is held back while typing and becomes an error from 0 to 4 on
    // adding.
    bool submitted;
    // Counts the lines that parse even when other parts of the text are wrong: "22.5 XX 1.5 DA"
    // still yields the one line for DA.
    size_t lines;
    std::vector<Shown> shown;
    QString message;
  } cases[] = {
      {"22.5", false, 0, {}, ""},
      {"22.5", true, 0, {{0, 4, R::noCode}}, "22.5: no item code"},
      {"22.5 CC", false, 1, {}, ""},
      {"22.5 CC 1", false, 1, {}, ""},
      {"22.5 CC 1", true, 1, {{8, 9, R::noCode}}, "1: no item code"},
      {"22.5 XX 1.5 DA", false, 1, {{5, 7, R::unknownCode}}, "Unknown code XX"},
      {"22.5 xx 1.5 DA", false, 1, {{5, 7, R::unknownCode}}, "Unknown code XX"},
      {"22.5 CC #", false, 1, {{8, 9, R::badText}}, QString::fromUtf8("Can't read “#”")},
      {"12 CC @", false, 0, {}, ""},
      {"12 CC @", true, 0, {{6, 7, R::noRate}}, "Rate missing after @"},
      {"CC 0, ;", false, 0, {}, ""},
      {"CC 0, ; 5", false, 0, {{3, 4, R::zeroWeight}}, "Weight must be more than 0"},
      {"cc 3 da", false, 1, {}, ""},
      // A figure beyond the limits shows at once: no more typing mends it.
      {"100000 CC", false, 0, {{0, 6, R::tooLarge}}, "Too large: at most 99,999.999 kg"},
      {"12 CC @10000000 ", false, 0, {{6, 15, R::tooLarge}}, QString::fromUtf8("Too large: at most ₹99,99,999.99")},
      {"cc 3 da", true, 1, {{5, 7, R::noWeight}}, "DA: no weight"},
      {"22.5 XX 1.5 DA 3 YY 4",
       true,
       1,
       {{5, 7, R::unknownCode}, {17, 19, R::unknownCode}, {20, 21, R::noCode}},
       QString::fromUtf8("Unknown code XX · Unknown code YY · 4: no item code")},
      // Spans count UTF-16 units: the coconut emoji is two, the Malayalam word four.
      {"\xF0\x9F\xA5\xA5 12 CC", false, 1, {{0, 2, R::badText}}, QString::fromUtf8("Can't read “\xF0\x9F\xA5\xA5”")},
      {"12 CC \xE0\xB4\x9A\xE0\xB4\x95\xE0\xB5\x8D\xE0\xB4\x95 5 DA",
       false,
       2,
       {{6, 10, R::badText}},
       QString::fromUtf8("Can't read “ചക്ക”")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.submitted ? " (add)" : ""));
    // Parsed as UTF-16 because the spans index into that form. UTF-8 byte offsets would already
    // differ at the first Malayalam letter or emoji.
    const std::u16string text = QString::fromUtf8(c.text).toStdU16String();
    // The parser is not told whether the text was submitted. That flag goes to shownCodeErrors
    // alone, so "cc 3 da" gives one line both times and differs just in whether the missing weight
    // of DA is shown.
    const CodeEntryResult r = parseCodeEntry(text, codes);
    EXPECT_EQ(r.lines.size(), c.lines);
    const auto shown = shownCodeErrors(text, r.errors, c.submitted);
    // Must stop here on a mismatch, since the loop below indexes both lists with the same i and
    // would read past the end of the shorter one.
    ASSERT_EQ(shown.size(), c.shown.size());
    QStringList texts;
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].start, c.shown[i].start);
      EXPECT_EQ(shown[i].end, c.shown[i].end);
      EXPECT_EQ(shown[i].reason, c.shown[i].reason);
      texts << codeErrorText(t, shown[i]);
    }
    EXPECT_EQ(texts.join(QString::fromUtf8(" · ")), c.message);
  }
  // The error holds the code as typed, in lower case, while the message has XX, so the upper case
  // comes from codeErrorText.
  const CodeError unknown{u"xx", 0, 2, R::unknownCode};
  EXPECT_EQ(codeErrorText(appLocalizations(true), unknown), QString::fromUtf8("XX എന്ന കോഡ് ഇല്ല"));
}

// The red underline is drawn under exactly the spans shown, whatever the width of the letters.
TEST(PurchaseRules, CodeBoxUnderlinesExactlyTheShownSpans) {
  // Set up before the box is made, as the test reads drawn colours and font widths.
  theme::buildTheme(*qApp);
  LedgerLists lists;
  // A ledger state built by hand from two items, with no book behind it. CC and DA are the known
  // codes, so XX and WWW must be underlined.
  lists.items = makeRows(std::vector<Item>{item("cc", "CC", "Coconut"), item("da", "DA", "Dry arecanut")});
  lists.loaded = true;
  const LedgerState state(lists);
  QWidget host;
  auto* box = new CodeBox(&host);
  box->setGeometry(0, 0, 560, 48);
  host.resize(560, 48);
  host.show();
  box->setLedger(state);
  // Wide letters, touching one-letter spans and Malayalam text each put the underline's horizontal
  // position to the test. The last case expects none, because its trailing 1 may still be the
  // start of a new pair.
  struct Case {
    const char* text;
    std::vector<std::pair<int, int>> spans;
  } cases[] = {
      {"22.5 XX 1.5 DA", {{5, 7}}},
      {"WWW 12 CC #@!", {{0, 3}, {7, 9}, {10, 11}, {11, 12}, {12, 13}}},
      {"12 CC \xE0\xB4\x9A\xE0\xB4\x95\xE0\xB5\x8D\xE0\xB4\x95 5 DA", {{6, 10}}},
      {"22.5 CC 1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    box->setText(QString::fromUtf8(c.text));
    // The image's columns are compared directly with the box's own coordinates below, which holds
    // at a device pixel ratio of 1.
    const QImage img = box->grab().toImage();
    EXPECT_EQ(box->underlinedSpans(), c.spans);
    std::vector<bool> red(img.width(), false);
    for (int x = 0; x < img.width(); ++x)
      for (int y = 0; y < img.height(); ++y) {
        const QColor px = img.pixelColor(x, y);
        // One strongly red pixel anywhere in a column marks it. The low limits for green and blue
        // leave out greys, white and pale blended edges.
        if (px.red() > 200 && px.green() < 70 && px.blue() < 70) red[x] = true;
      }
    std::vector<bool> inside(img.width(), false);
    for (const auto& [s, e] : c.spans) {
      const QRect r = box->spanRect(s, e);
      // Every column of the span is underlined.
      for (int x = r.left() + 1; x < r.right(); ++x) EXPECT_TRUE(red[x]) << "column " << x;
      // The two edge columns may be red or not. For a rectangle with left 100 and width 20,
      // right() is 119: columns 101 to 118 must be red, and 100 to 119 are allowed to be.
      for (int x = r.left(); x <= r.right(); ++x) inside[x] = true;
      // The span's text lies over its line: the text before it ends where the line starts.
      const QString before = box->text().left(s);
      const QString span = box->text().mid(s, e - s);
      // The width is the difference of two measurements from the start of the text, since shaping
      // and rounding can make a span measured alone come out different. Two pixels of slack cover
      // the rest.
      EXPECT_NEAR(r.width(),
                  QFontMetrics(box->font()).horizontalAdvance(box->text().left(e)) -
                      QFontMetrics(box->font()).horizontalAdvance(before),
                  2);
      EXPECT_FALSE(span.isEmpty());
    }
    // The reverse check: without it, a line drawn under the whole text would pass.
    for (int x = 0; x < img.width(); ++x)
      if (red[x]) {
        EXPECT_TRUE(inside[x]) << "red outside every span at column " << x;
      }
  }
}

TEST(PurchaseRules, PaidWithSplit) {
  Root root(QSize(1280, 720));
  passGate(root);
  LedgerCubit& ledger = root.gen().ledger();
  const std::string bank = test::wait(ledger.addAccount("Bank"));
  const std::string bank2 = test::wait(ledger.addAccount("Canara"));
  // Cash is there from the start, so two added accounts make three. The state is awaited
  // separately because it may follow the add itself.
  ASSERT_TRUE(waitFor([&] { return ledger.state().openAccounts().size() == 3; }));
  const std::string cash = kCashAccount;
  struct Case {
    const char* name;
    // Totals and payments are in paise but the rows hold rupees as typed, so 100000 is ₹1,000 and
    // a row of "400" becomes 40000.
    Paise total;
    std::vector<PaidWithRow> rows;
    QString first;  // the first row's figure; empty with one row
    bool firstRed;
    bool saved;
    std::vector<AccountAmount> payments;
  } cases[] = {
      {"the first row takes the rest",
       100000,
       {{cash, ""}, {bank, "400"}},
       "₹600",
       false,
       true,
       {{cash, 60000}, {bank, 40000}}},
      {"the others reach the total", 100000, {{cash, ""}, {bank, "1000"}}, "₹0", true, false, {}},
      {"another row without an amount", 100000, {{cash, ""}, {bank, ""}}, "₹1,000", false, false, {}},
      {"rows of one account merge",
       100000,
       {{cash, ""}, {bank, "300"}, {cash, "200"}},
       "₹500",
       false,
       true,
       {{cash, 70000}, {bank, 30000}}},
      {"a total of 0 takes any rows", 0, {{cash, ""}, {bank, "5"}}, "-₹5", true, true, {}},
      {"one row is always accepted", 150000, {{bank, "12"}}, "", false, true, {{bank, 150000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaidWithForm form(ledger, c.total, c.rows);
    form.resize(480, 400);
    form.show();
    auto* first = in<QLabel>(&form, "payFirst");
    if (c.first.isEmpty()) {
      EXPECT_EQ(first, nullptr);
    } else {
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(first->text(), c.first);
      EXPECT_EQ(first->palette().color(QPalette::WindowText) == theme::error, c.firstRed);
    }
    // Stays empty unless the form emits saved, which tells a refused click from an accepted one.
    std::optional<std::vector<PaidWithRow>> answer;
    QObject::connect(&form, &PaidWithForm::saved, [&](const std::vector<PaidWithRow>& r) { answer = r; });
    QTest::mouseClick(in<QPushButton>(&form, "paidWithSave"), Qt::LeftButton);
    EXPECT_EQ(answer.has_value(), c.saved);
    // A click must end in exactly one of two ways: the rows are handed over, or the error is
    // shown.
    EXPECT_EQ(form.errorShown(), !c.saved);
    if (!c.saved) {
      EXPECT_EQ(in<QLabel>(&form, "paidWithError")->text(),
                appLocalizations(false).splitAddsUp(format::money(c.total)));
    } else {
      // The first row's amount is handed back blank, even where "12" was passed in, and splitRows
      // works it out from the total. With 300 for the bank and 200 more in cash out of ₹1,000, the
      // first row gets 50000, and merging the cash rows gives 70000.
      EXPECT_EQ((*answer)[0].amount, "");
      EXPECT_EQ(splitRows(c.total, *answer), c.payments);
    }
  }

  // The message follows the rows once shown; "Another account" adds the next open account.
  PaidWithForm form(ledger, 100000, {{cash, ""}, {bank, "1000"}});
  form.show();
  QTest::mouseClick(in<QPushButton>(&form, "paidWithSave"), Qt::LeftButton);
  ASSERT_TRUE(form.errorShown());
  auto* amount = in<QLineEdit>(&form, "payAmount1");
  // Selecting first makes the typed 999 replace the 1000 instead of adding to it. That leaves ₹1
  // for the first row, so the error goes without another click on save.
  amount->selectAll();
  QTest::keyClicks(amount, QStringLiteral("999"));
  EXPECT_FALSE(form.errorShown());
  EXPECT_EQ(in<QLabel>(&form, "payFirst")->text(), "₹1");
  auto* add = in<QPushButton>(&form, "addSplit");
  ASSERT_TRUE(add->isVisibleTo(&form));
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_EQ(form.answerRows().size(), 3u);
  // Cash and Bank already have rows, so the new one takes the remaining account. With none left to
  // add, the button then hides.
  EXPECT_EQ(form.answerRows()[2].accountId, bank2);
  EXPECT_FALSE(in<QPushButton>(&form, "addSplit")->isVisibleTo(&form));
  QTest::mouseClick(in<QWidget>(&form, "payRemove1"), Qt::LeftButton);
  ASSERT_EQ(form.answerRows().size(), 2u);
  // Removing row 1 moves the later row up into its place. Its amount is blank, so the first row
  // shows the full total again.
  EXPECT_EQ(form.answerRows()[1].accountId, bank2);
  EXPECT_EQ(in<QLabel>(&form, "payFirst")->text(), "₹1,000");

  // Single mode: one account list and nothing else.
  PaidWithForm single(ledger, 5000, {{cash, ""}}, true, true);
  single.show();
  EXPECT_EQ(in<QLabel>(&single, "payFirst"), nullptr);
  EXPECT_FALSE(in<QPushButton>(&single, "addSplit")->isVisibleTo(&single));
  EXPECT_EQ(in<QLabel>(&single, "paidWithHeading")->text(), appLocalizations(false).receivedWith());
}

TEST(PurchaseRules, AccountTexts) {
  Root root(QSize(1280, 720));
  passGate(root);
  LedgerCubit& ledger = root.gen().ledger();
  const std::string bank = test::wait(ledger.addAccount("Bank"));
  ASSERT_TRUE(waitFor([&] { return ledger.state().account(bank) != nullptr; }));
  // A copy of the state, so the lookups below keep reading the same accounts while the language
  // changes.
  const LedgerState L = ledger.state();
  auto look = [&L](const std::string& id) { return L.account(id); };
  QWidget* ctx = shellOf(root);
  EXPECT_EQ(paidNowText(ctx, {}, look), "");
  EXPECT_EQ(paidNowText(ctx, {{kCashAccount, 150000}}, look), "Paid now ₹1,500 (Cash)");
  // One payment shows its account's name alone, while several show their own amounts beside the
  // sum: 20000 and 100000 paise make ₹1,200.
  EXPECT_EQ(paidNowText(ctx, {{kCashAccount, 20000}, {bank, 100000}}, look),
            QString::fromUtf8("Paid now ₹1,200 (Cash ₹200 · Bank ₹1,000)"));
  // An id that finds no account shows a question mark and keeps the amount, rather than dropping
  // the payment.
  EXPECT_EQ(paidNowText(ctx, {{"gone", 100}}, look), "Paid now ₹1 (?)");
  EXPECT_EQ(paidWithLabel(ctx, L, {{kCashAccount, ""}}), "Cash");
  EXPECT_EQ(paidWithLabel(ctx, L, {{kCashAccount, ""}, {bank, "1"}}), "Split");
  EXPECT_EQ(paidWithLabel(ctx, L, {{bank, ""}}), "Bank");
  root.gen().locale().choose(QStringLiteral("ml"));
  // Lets the language change reach the widgets before the labels are read through ctx.
  QCoreApplication::processEvents();
  EXPECT_EQ(paidWithLabel(ctx, L, {{kCashAccount, ""}}), QString::fromUtf8("ക്യാഷ്"));
  EXPECT_EQ(paidWithLabel(ctx, L, {{kCashAccount, ""}, {bank, "1"}}), QString::fromUtf8("വിഭജനം"));
}
