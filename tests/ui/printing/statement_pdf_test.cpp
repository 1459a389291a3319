#include <gtest/gtest.h>

#include <array>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "../../domain/book_rows.h"
#include "l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/wait_for.h"
#include "ui/printing/statement_pdf.h"
#include "ui/theme.h"

// A namespace of this file's own: the book rows' makers it calls unqualified (item, party, bill,
// at, kCash) would meet the other test files' names otherwise.
namespace kestrava::statement_pdf_test {
namespace {

using namespace testrows;

const BusinessInfo kBusiness{"Sree Traders", "9876543210", "Kottayam"};

// A small book: two items (one later deleted from the look-ups), the cash account and a bank.
LedgerState book(std::vector<Bill> bills = {}, std::vector<Trade> trades = {}, std::vector<Payment> payments = {}) {
  LedgerLists l;
  Item tomato = item("tomato");
  tomato.nameEn = "Tomato";
  tomato.nameMl = "തക്കാളി";
  Account cash;
  cash.id = kCash;
  cash.name = "Cash";
  Account sbi;
  sbi.id = "sbi";
  sbi.name = "SBI";
  sbi.kind = AccountKind::bank;
  l.items = makeRows(std::vector<Item>{tomato});
  l.accounts = makeRows(std::vector<Account>{cash, sbi});
  l.bills = makeRows(std::move(bills));
  l.trades = makeRows(std::move(trades));
  l.payments = makeRows(std::move(payments));
  l.loaded = true;
  return LedgerState(std::move(l));
}

Party ravi(int64_t opening = 0) {
  Party p = party("ravi", opening);
  p.name = "Ravi";
  return p;
}

PartyStatement statementOf(const LedgerState& s, const Party& p, std::optional<DateRange> range = std::nullopt) {
  return partyStatement(p, s.bills(), s.trades(), s.payments(), range);
}

// n sales of one line each, one a day.
LedgerState oneLineSales(int n) {
  std::vector<Bill> bills;
  std::vector<Trade> trades;
  for (int i = 0; i < n; ++i) {
    const std::string id = "b" + std::to_string(100 + i);
    bills.push_back(bill(id, TradeKind::sale, at(2026, 3, 1 + i), "ravi"));
    trades.push_back(line(id + "l", id, "tomato", 50, 2500));
  }
  return book(bills, trades);
}

StatementRow rowWithSubLines(int subLines) {
  StatementRow r;
  r.subLines.resize(size_t(subLines));
  return r;
}

std::vector<size_t> pageSizes(const std::vector<std::vector<size_t>>& pages) {
  std::vector<size_t> out;
  for (const auto& p : pages) out.push_back(p.size());
  return out;
}

TEST(StatementPdf, Pagination) {
  struct {
    const char* name;
    std::vector<int> subLines;
    std::vector<size_t> pages;
  } cases[] = {
      {"no rows", {}, {0}},
      {"13 rows fill the first page", std::vector<int>(13, 0), {13}},
      {"the 14th starts page 2", std::vector<int>(14, 0), {13, 1}},
      {"18 a later page", std::vector<int>(13 + 18 + 1, 0), {13, 18, 1}},
      {"a row too tall for an empty first page stays there", {40, 0}, {1, 1}},
      {"taller rows take more room", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0}, {7, 4}},
  };
  for (const auto& c : cases) {
    std::vector<StatementRow> rows;
    for (int s : c.subLines) rows.push_back(rowWithSubLines(s));
    EXPECT_EQ(pageSizes(paginateStatement(rows)), c.pages) << c.name;
  }
  EXPECT_EQ(rowWithSubLines(40).height(), 516);
}

TEST(StatementPdf, Rows) {
  const DateTime d = at(2026, 3, 5);
  Bill plain = bill("b1", TradeKind::sale, d, "ravi");
  plain.note = "first lot";
  Bill rounded = bill("b2", TradeKind::sale, at(2026, 3, 6), "ravi", 20);
  Bill multi = bill("b3", TradeKind::purchase, at(2026, 3, 7), "ravi", -150, LineRounding::floor);
  const LedgerState s =
      book({plain, rounded, multi},
           {line("t1", "b1", "tomato", 50, 2500, 1.5), line("t2", "b2", "tomato", 10, 2500),
            line("t3", "b3", "tomato", 10, 1999), line("t4", "b3", "gone", 2.5, 1000)},
           {payment("p1", "b1", "ravi", 50000, PaymentDirection::received, d),
            payment("p2", "b3", "ravi", 1000, PaymentDirection::paid, at(2026, 3, 7)),
            payment("p3", "b3", "ravi", 2000, PaymentDirection::paid, at(2026, 3, 7), "sbi"),
            payment("p4", std::nullopt, "ravi", 7000, PaymentDirection::received, at(2026, 3, 8), "closed-account")});
  const auto rows = statementRows(appLocalizations(false), s, statementOf(s, ravi()));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].date, "Mar 5, 2026");
  EXPECT_EQ(rows[0].details, "Sale · Tomato");
  EXPECT_EQ(rows[0].note, "50 kg − 1.5 kg bag = 48.5 kg × ₹25 · Paid now ₹500 (Cash) · first lot");
  EXPECT_EQ(rows[0].amount, "+₹712.50");
  EXPECT_EQ(rows[0].balance, "+₹712.50");
  EXPECT_TRUE(rows[0].subLines.empty());
  // A round-off turns the one line into sub-lines.
  EXPECT_EQ(rows[1].details, "Sale");
  EXPECT_EQ(rows[1].note, "");
  EXPECT_EQ(rows[1].subLines,
            (std::vector<std::pair<QString, QString>>{{"Tomato: 10 kg × ₹25", "₹250"}, {"Round off", "+₹0.20"}}));
  EXPECT_EQ(rows[1].amount, "+₹250.20");
  EXPECT_EQ(rows[2].details, "Purchase");
  EXPECT_EQ(rows[2].note, "Paid now ₹30 (Cash ₹10 · SBI ₹20)");
  EXPECT_EQ(rows[2].subLines,
            (std::vector<std::pair<QString, QString>>{
                {"Tomato: 10 kg × ₹19.99", "₹199"}, {"2.5 kg × ₹10", "₹25"}, {"Round off", "−₹1.50"}}));
  EXPECT_EQ(rows[2].amount, "-₹192.50");
  EXPECT_EQ(rows[3].details, "Received · ?");
  EXPECT_EQ(rows[3].amount, "-₹70");

  const auto ml = statementRows(appLocalizations(true), s, statementOf(s, ravi()));
  EXPECT_EQ(ml[0].details, "വിൽപ്പന · തക്കാളി");
  EXPECT_EQ(ml[3].details, "കിട്ടിയത് · ?");
  EXPECT_TRUE(ml[0].note.contains(QString::fromUtf8("ഇപ്പോൾ അടച്ചത് ₹500 (ക്യാഷ്)")));
}

TEST(StatementPdf, PeriodAndBalances) {
  const AppLocalizations& en = appLocalizations(false);
  EXPECT_EQ(statementPeriodText(en, std::nullopt), "All");
  EXPECT_EQ(statementPeriodText(appLocalizations(true), std::nullopt), "എല്ലാം");
  EXPECT_EQ(statementPeriodText(en, DateRange{at(2026, 3, 5, 0), at(2026, 3, 6, 0)}), "Mar 5, 2026");
  EXPECT_EQ(statementPeriodText(en, DateRange{at(2026, 3, 5, 0), at(2026, 3, 8, 0)}), "Mar 5, 2026 – Mar 7, 2026");

  const LedgerState s =
      book({bill("b1", TradeKind::purchase, at(2026, 3, 5), "ravi")}, {line("t1", "b1", "tomato", 10, 2500)});
  const auto doc = statementDocument(en, s, kBusiness, ravi(), std::nullopt, statementOf(s, ravi()));
  EXPECT_EQ(doc.openingLine, "Opening balance: ₹0 (Settled)");
  EXPECT_EQ(doc.closingAmount, "₹250");
  EXPECT_EQ(doc.closingOwes, "Sree Traders owes Ravi");
  EXPECT_EQ(doc.legend, "+ = Ravi owes Sree Traders");
  EXPECT_EQ(doc.phonePlace, "9876543210 · Kottayam");
  EXPECT_EQ(doc.title, "Statement – Ravi");
  const auto mlDoc =
      statementDocument(appLocalizations(true), s, kBusiness, ravi(), std::nullopt, statementOf(s, ravi()));
  EXPECT_EQ(mlDoc.closingOwes, "Ravi-ന് Sree Traders തരാനുള്ളത്");
  EXPECT_EQ(mlDoc.legend, "+ = Sree Traders-ന് Ravi തരാനുള്ളത്");
  EXPECT_EQ(mlDoc.title, "സ്റ്റേറ്റ്മെന്റ് – Ravi");
  EXPECT_EQ(mlDoc.columnTitles, (QStringList{"തീയതി", "വിവരങ്ങൾ", "തുക", "ബാക്കി"}));
}

// ---- the file itself ----

struct PdfFacts {
  int pages = 0;
  std::vector<QRectF> mediaBoxes;
  QString title;
};

// A PDF literal string (after its "("), with the escapes PDF allows, up to the closing ")".
QByteArray literal(const QByteArray& pdf, qsizetype from) {
  QByteArray out;
  int depth = 0;
  for (qsizetype i = from; i < pdf.size(); ++i) {
    const char c = pdf[i];
    if (c == '\\' && i + 1 < pdf.size()) {
      const char e = pdf[++i];
      if (e >= '0' && e <= '7') {
        int v = 0, k = 0;
        while (k < 3 && i < pdf.size() && pdf[i] >= '0' && pdf[i] <= '7') v = v * 8 + (pdf[i++] - '0'), ++k;
        --i;
        out.append(char(v));
      } else {
        out.append(e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e);
      }
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) break;
    out.append(c);
  }
  return out;
}

PdfFacts parsePdf(const QByteArray& pdf) {
  PdfFacts f;
  static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
  static const QRegularExpression box(
      QStringLiteral("/MediaBox\\s*\\[\\s*([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s+([\\d.]+)\\s*\\]"));
  const QString text = QString::fromLatin1(pdf);
  for (auto it = page.globalMatch(text); it.hasNext(); it.next()) ++f.pages;
  for (auto it = box.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    f.mediaBoxes.push_back(QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
  }
  const qsizetype t = pdf.indexOf("/Title (");
  if (t >= 0) {
    const QByteArray raw = literal(pdf, t + 8);
    if (raw.startsWith("\xFE\xFF")) {
      QString s;
      for (qsizetype i = 2; i + 1 < raw.size(); i += 2)
        s.append(QChar(char16_t((uchar(raw[i]) << 8) | uchar(raw[i + 1]))));
      f.title = s;
    } else {
      f.title = QString::fromLatin1(raw);
    }
  }
  return f;
}

// Share of dark pixels in a part of the page.
double ink(const QImage& img, QRect r) {
  int dark = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) dark += qGray(img.pixel(x, y)) < 200;
  return double(dark) / (r.width() * r.height());
}

TEST(StatementPdf, FourteenRowsMakeTwoPagesInBothLanguages) {
  const LedgerState s = oneLineSales(14);
  const QString shots = QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots");
  QDir().mkpath(shots);
  for (bool ml : {false, true}) {
    const AppLocalizations& m = appLocalizations(ml);
    const auto st = statementOf(s, ravi(15000));
    const auto doc = statementDocument(m, s, kBusiness, ravi(15000), std::nullopt, st);
    ASSERT_EQ(doc.pages.size(), 2u);
    EXPECT_EQ(doc.pageLabels, (ml ? std::vector<QString>{"പേജ് 1 / 2", "പേജ് 2 / 2"}
                                  : std::vector<QString>{"Page 1 of 2", "Page 2 of 2"}));
    // Each page picture carries its label at the bottom right and the header at the top left.
    for (size_t p = 0; p < 2; ++p) {
      const QImage page = renderStatementPage(doc, p);
      EXPECT_EQ(page.size(), QSize(1488, 2105));
      EXPECT_GT(ink(page, QRect(1200, 2105 - 90 - 40, 280, 40)), 0.01) << "no page label";
      EXPECT_GT(ink(page, QRect(90, 90, 500, 40)), 0.01) << "no header";
    }

    auto build = buildStatementPdf(m, s, kBusiness, ravi(15000), std::nullopt, st);
    const QByteArray pdf = test::wait(std::move(build));
    const PdfFacts facts = parsePdf(pdf);
    EXPECT_EQ(facts.pages, 2);
    ASSERT_EQ(facts.mediaBoxes.size(), 2u);
    for (const QRectF& b : facts.mediaBoxes) {
      EXPECT_NEAR(b.left(), 0, 0.01);
      EXPECT_NEAR(b.top(), 0, 0.01);
      EXPECT_NEAR(b.width(), 595.28, 0.5);
      EXPECT_NEAR(b.height(), 841.89, 0.5);
    }
    EXPECT_EQ(facts.title, m.statement() + QStringLiteral(" – Ravi"));

    // The pages as a viewer shows them.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) {
      std::cerr << "pdftoppm is not installed (Debian: poppler-utils); the page pictures are not made\n";
      continue;
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("statement.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    const QString prefix = shots + (ml ? QStringLiteral("/statement_ml") : QStringLiteral("/statement_en"));
    QProcess proc;
    proc.start(pdftoppm,
               {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), file.fileName(), prefix});
    ASSERT_TRUE(proc.waitForFinished(static_cast<int>(test::kStateWait.count())));
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    for (int p = 1; p <= 2; ++p) {
      const QImage shown(prefix + QStringLiteral("-%1.png").arg(p));
      ASSERT_FALSE(shown.isNull()) << "page " << p;
      EXPECT_NEAR(shown.width(), 827, 2);  // A4 at 100 dpi
      EXPECT_NEAR(shown.height(), 1169, 2);
      EXPECT_GT(ink(shown, QRect(690, 1098, 90, 24)), 0.01) << "page label not shown, page " << p;
    }
  }
}

// The first and the last dark column in a part of the page, or -1 when it has no ink.
std::pair<int, int> inkColumns(const QImage& img, QRect r) {
  int first = -1, last = -1;
  for (int x = r.left(); x <= r.right(); ++x)
    for (int y = r.top(); y <= r.bottom(); ++y)
      if (qGray(img.pixel(x, y)) < 200) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

// The first and the last dark row in a part of the page, or -1 when it has no ink.
std::pair<int, int> inkRows(const QImage& img, QRect r) {
  int first = -1, last = -1;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(img.pixel(x, y)) < 200) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first, last};
}

// One row on a later page, its texts chosen by hand: where each cell's text lands, and a note too
// long for its cell cut with an ellipsis inside it, in both scripts.
TEST(StatementPdf, CellTextsStayInTheirCells) {
  const QString longEn = QStringLiteral("Paid now ₹500 (Cash) · first lot of the season, weighed twice at the gate");
  const QString longMl = QString::fromUtf8("ഇപ്പോൾ അടച്ചത് ₹500 (ക്യാഷ്) · ഉരുളക്കിഴങ്ങ്: 36.31 കിലോ − 0.5 കിലോ ചാക്ക്");
  struct {
    const char* name;
    bool ml;
    QString details, note;
    bool cut;
  } cases[] = {
      {"short note", false, "Sale · Tomato", "first lot", false},
      {"long note", false, "Sale · Tomato", longEn, true},
      {"short Malayalam note", true, QString::fromUtf8("വിൽപ്പന · തക്കാളി"), QString::fromUtf8("ആദ്യ ലോട്ട്"), false},
      {"long Malayalam note", true, QString::fromUtf8("വിൽപ്പന · തക്കാളി"), longMl, true},
  };
  // Cells in pixels at the pixel ratio: details from 136 to 379 logical, amount to 464, balance to 559;
  // the row's lines lie between 94 and 126, its note from 111 down.
  constexpr double r = kStatementPixelRatio;
  const int detailsLeft = int(136 * r), detailsRight = int(379 * r), amountRight = int(464 * r),
            balanceRight = int(559 * r);
  const int rowTop = int(94 * r), rowBottom = int(126 * r), noteTop = int(111 * r);
  for (const auto& c : cases) {
    StatementDocument d;
    d.malayalam = c.ml;
    d.partyName = QStringLiteral("Ravi");
    d.periodText = QStringLiteral("All");
    d.columnTitles = {"Date", "Details", "Amount", "Balance"};
    StatementRow row;
    row.date = QStringLiteral("Mar 5, 2026");
    row.details = c.details;
    row.note = c.note;
    row.amount = QStringLiteral("+₹5");
    row.balance = QStringLiteral("-₹7");
    d.rows = {row};
    d.pages = {{}, {0}};
    d.pageLabels = {"Page 1 of 2", "Page 2 of 2"};
    const QImage page = renderStatementPage(d, 1);

    const auto [detailsFrom, detailsTo] =
        inkColumns(page, QRect(QPoint(detailsLeft - 10, rowTop), QPoint(detailsRight + 150, rowBottom)));
    EXPECT_NEAR(detailsFrom, detailsLeft, 6) << c.name << ": details start at their cell";
    EXPECT_LE(detailsTo, detailsRight) << c.name << ": nothing spills out of the details cell";
    const auto [noteFrom, noteTo] =
        inkColumns(page, QRect(QPoint(detailsLeft, noteTop), QPoint(detailsRight, rowBottom)));
    ASSERT_GE(noteFrom, 0) << c.name << ": no note";
    if (c.cut) {
      EXPECT_GT(noteTo, detailsRight - 40) << c.name << ": the cut note fills its cell";
      // It ends in an ellipsis, dots on the line, not in letters cut off at the cell's edge.
      const auto [dotsTop, dotsBottom] = inkRows(page, QRect(QPoint(noteTo - 5, noteTop), QPoint(noteTo, rowBottom)));
      EXPECT_LE(dotsBottom - dotsTop, 6) << c.name << ": no ellipsis at the end";
    } else {
      EXPECT_LT(noteTo, detailsLeft + (detailsRight - detailsLeft) / 2) << c.name;
    }
    // Amount and balance end at their cells' right edges.
    EXPECT_NEAR(inkColumns(page, QRect(QPoint(detailsRight + 1, rowTop), QPoint(amountRight, rowBottom))).second,
                amountRight, 6)
        << c.name;
    EXPECT_NEAR(inkColumns(page, QRect(QPoint(amountRight + 1, rowTop), QPoint(balanceRight + 10, rowBottom))).second,
                balanceRight, 6)
        << c.name;
  }
}

TEST(StatementPdf, EmptyStatementIsOnePage) {
  const LedgerState s = book();
  const auto doc =
      statementDocument(appLocalizations(false), s, kBusiness, ravi(), std::nullopt, statementOf(s, ravi()));
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_TRUE(doc.pages[0].empty());
  EXPECT_EQ(doc.pageLabels, std::vector<QString>{"Page 1 of 1"});
  EXPECT_EQ(parsePdf(statementPdfBytes(doc)).pages, 1);
}

// The page pictures are four-grey pictures for text: small, and a viewer's rendering of them
// still reads back as the statement's words, the light grey ones too.
TEST(StatementPdf, PagesAreSmallGreyPicturesThatReadBack) {
  const LedgerState s = oneLineSales(60);
  const auto st = statementOf(s, ravi(15000));
  const auto doc = statementDocument(appLocalizations(false), s, kBusiness, ravi(15000), std::nullopt, st);
  ASSERT_GE(doc.pages.size(), 2u);
  const QByteArray pdf = statementPdfBytes(doc);
  EXPECT_EQ(parsePdf(pdf).pages, int(doc.pages.size()));
  EXPECT_EQ(pdf.count("/ColorSpace [/Indexed /DeviceGray 3 <"), qsizetype(doc.pages.size()));
  EXPECT_EQ(pdf.count("/DCTDecode"), 0);
  EXPECT_LT(pdf.size() / qsizetype(doc.pages.size()), 60 * 1024) << "bytes a page";

  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
  if (pdftoppm.isEmpty() || tesseract.isEmpty())
    GTEST_SKIP() << "pdftoppm or tesseract is not installed (Debian: poppler-utils, tesseract-ocr)";
  QTemporaryDir dir;
  QFile file(dir.filePath(QStringLiteral("statement.pdf")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdf);
  file.close();
  QProcess render;
  render.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"),
                          QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), file.fileName(),
                          dir.filePath(QStringLiteral("page"))});
  ASSERT_TRUE(render.waitForFinished(-1));
  ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
  QString picture;
  for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("page*.png")})) picture = dir.filePath(name);
  ASSERT_FALSE(picture.isEmpty());
  QProcess ocr;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
  ocr.setProcessEnvironment(env);
  ocr.start(tesseract, {picture, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng")});
  ASSERT_TRUE(ocr.waitForFinished(-1));
  const QString text = QString::fromUtf8(ocr.readAllStandardOutput());
  for (const char* word : {"Sree Traders", "9876543210", "STATEMENT", "Ravi", "Period", "Page"})
    EXPECT_TRUE(text.contains(QString::fromLatin1(word))) << word << " not read back from:\n" << text.toStdString();
}

// ---- purchase lines read back ----

// The text tesseract reads from a picture file, or empty with the reason when it cannot run.
QString ocrText(const QString& picture, const QString& languages) {
  QProcess ocr;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
  ocr.setProcessEnvironment(env);
  ocr.start(QStandardPaths::findExecutable(QStringLiteral("tesseract")),
            {picture, QStringLiteral("stdout"), QStringLiteral("-l"), languages});
  if (!ocr.waitForFinished(-1) || ocr.exitCode() != 0) {
    ADD_FAILURE() << "tesseract: " << ocr.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(ocr.readAllStandardOutput());
}

// A figure's digits alone: the OCR drops or adds a small decimal point or thousands comma now
// and then ("25.1" read as "251").
QString digitsOf(QString figure) {
  static const QRegularExpression marks(QStringLiteral("[,.]"));
  return figure.remove(marks);
}

QSet<QString> numbersIn(const QString& text) {
  static const QRegularExpression number(QStringLiteral("[0-9](?:[0-9,.]*[0-9])?"));
  QSet<QString> out;
  for (auto it = number.globalMatch(text); it.hasNext();) out.insert(digitsOf(it.next().captured()));
  return out;
}

// A figure among the numbers read; a rupee figure may carry one more digit in front, the OCR
// reading "₹" as a sign or as often as a digit ("₹347" as "2347").
bool readBack(const QSet<QString>& numbers, const char* figure, bool rupees) {
  const QString digits = digitsOf(QString::fromLatin1(figure));
  for (const QString& n : numbers)
    if (n == digits || (rupees && n.size() == digits.size() + 1 && n.endsWith(digits))) return true;
  return false;
}

// A farmer's purchases of items with long names in both languages, with bag tares, a deduction and
// bag counts: lines whose rate came last on a sub-line too wide for its cell.
LedgerState longNamePurchases() {
  LedgerLists l;
  const auto named = [](std::string id, std::string en, std::string ml) {
    Item i = item(std::move(id));
    i.nameEn = std::move(en);
    i.nameMl = std::move(ml);
    return i;
  };
  l.items = makeRows(std::vector<Item>{named("adakka", "Dried arecanut, first grade", "ഉണക്ക അടക്ക"),
                                       named("mulaku", "Black pepper (garbled)", "കുരുമുളക് (ഗാർബിൾഡ്)"),
                                       named("kappa", "Tapioca", "കപ്പ")});
  Account cash;
  cash.id = kCash;
  cash.name = "Cash";
  l.accounts = makeRows(std::vector<Account>{cash});
  Trade bagged = line("t5", "b2", "mulaku", 18.3, 61300, 0.3, 2);
  bagged.bags = 3;
  // A bill of one line: its weight and rate go in the note, before the payment made with it.
  Trade alone = line("t6", "b3", "mulaku", 22.8, 62700, 0.8, 3);
  alone.bags = 4;
  l.bills = makeRows(std::vector<Bill>{bill("b1", TradeKind::purchase, at(2026, 3, 10), "ravi"),
                                       bill("b2", TradeKind::purchase, at(2026, 3, 11), "ravi", -40),
                                       bill("b3", TradeKind::purchase, at(2026, 3, 12), "ravi")});
  l.trades = makeRows(std::vector<Trade>{
      line("t1", "b1", "adakka", 25.1, 34700, 0.1), line("t2", "b1", "mulaku", 40.6, 61900, 0.6),
      line("t3", "b2", "adakka", 52.4, 35300, 0.4), line("t4", "b2", "kappa", 31.5, 2300), bagged, alone});
  l.payments =
      makeRows(std::vector<Payment>{payment("p1", "b3", "ravi", 500000, PaymentDirection::paid, at(2026, 3, 12))});
  l.loaded = true;
  return LedgerState(std::move(l));
}

// How sub-line texts are broken: each line fits the details cell (243 wide, later lines 10 in),
// breaks fall between the text's parts where one fits, and no letter is lost, a word wider than
// the whole cell included.
TEST(StatementPdf, SubLinesBreakBetweenTheirParts) {
  theme::loadFonts();
  QFont small;
  small.setFamilies(theme::fontFamilies());
  small.setPixelSize(8);
  small.setWeight(QFont::Normal);
  small.setHintingPreference(QFont::PreferNoHinting);
  // Measured on a page picture's kind of device, as the page measures.
  QImage device(1, 1, QImage::Format_RGB32);
  device.setDevicePixelRatio(kStatementPixelRatio);
  const QFontMetricsF metrics(small, &device);
  const QString arecanut = QString::fromUtf8("ഉണക്ക അടക്ക: 25.1 കിലോ − 0.1 കിലോ ചാക്ക് = 25 കിലോ × ₹320");
  const QString longName = QString::fromUtf8(
      "Nendran banana, ripe, from the hill farms of Idukki and Wayanad, sorted and graded by hand at the shop's gate: "
      "25.1 kg − 0.1 kg bag = 25 kg × ₹320");
  const QString oneWord = QString(70, u'W') + QStringLiteral(": 10 kg × ₹25");
  const QString malayalamWord = QString::fromUtf8("ഉരുളക്കിഴങ്ങ്").repeated(5) + QStringLiteral(": 10 kg × ₹25");
  struct {
    const char* name;
    QString text;
    QStringList lines;  // expected exactly; empty: only checked to fit and keep every letter
  } cases[] = {
      {"fits", QStringLiteral("Tomato: 10 kg × ₹25"), {QStringLiteral("Tomato: 10 kg × ₹25")}},
      {"round-off", QString::fromUtf8("റൗണ്ട് ഓഫ്"), {QString::fromUtf8("റൗണ്ട് ഓഫ്")}},
      {"the rate goes on",
       arecanut,
       {QString::fromUtf8("ഉണക്ക അടക്ക: 25.1 കിലോ − 0.1 കിലോ ചാക്ക് = 25 കിലോ"), QString::fromUtf8("× ₹320")}},
      {"a long name takes three lines", longName, {}},
      {"one word wider than the cell", oneWord, {}},
      {"one Malayalam word wider than the cell", malayalamWord, {}},
  };
  static const QRegularExpression blanks(QStringLiteral("\\s"));
  for (const auto& c : cases) {
    std::vector<StatementRow> rows(1);
    rows[0].subLines = {{c.text, QStringLiteral("₹8,000")}};
    fitStatementRows(rows);
    ASSERT_EQ(rows[0].subLineLines.size(), 1u) << c.name;
    const QStringList& lines = rows[0].subLineLines[0];
    if (!c.lines.isEmpty()) {
      EXPECT_EQ(lines, c.lines) << c.name;
    }
    EXPECT_EQ(lines.join(QString()).remove(blanks), QString(c.text).remove(blanks)) << c.name << ": letters lost";
    for (qsizetype k = 0; k < lines.size(); ++k) {
      EXPECT_LE(metrics.horizontalAdvance(lines[k]), (k == 0 ? 243 : 233) + 0.5)
          << c.name << ": " << lines[k].toStdString();
      EXPECT_FALSE(lines[k].endsWith(QChar(0x00D7))) << c.name << ": a sign left at a line's end";
    }
    EXPECT_EQ(rows[0].height(), 36 + 12 * int(lines.size())) << c.name;
  }
  std::vector<StatementRow> rows(1);
  rows[0].subLines = {{longName, QString()}};
  fitStatementRows(rows);
  EXPECT_EQ(rows[0].subLineLines[0].size(), 3) << rows[0].subLineLines[0].join(u'|').toStdString();
}

// Every purchase line's weight, rate and amount can be read off the page the farmer gets, in both
// languages: a sub-line or a note too wide for the details cell goes on to a second line instead
// of losing its rate to an ellipsis, and one that fits stays a single line.
TEST(StatementPdf, PurchaseLinesReadBackWhole) {
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
  if (pdftoppm.isEmpty() || tesseract.isEmpty())
    GTEST_SKIP() << "pdftoppm or tesseract is not installed (Debian: poppler-utils, tesseract-ocr, tesseract-ocr-mal)";
  const LedgerState s = longNamePurchases();
  const QString shots = QStringLiteral(KESTRAVA_BUILD_DIR "/screenshots");
  QDir().mkpath(shots);
  // (gross weight, rate, amount) of each line, as the page prints them; the one-line bill's amount
  // is its row's, ₹13,380.18 less the ₹5,000 paid with it.
  const std::vector<std::array<const char*, 3>> lines = {{"25.1", "347", "8675"},     {"40.6", "619", "24760"},
                                                         {"52.4", "353", "18356"},    {"31.5", "23", "724.50"},
                                                         {"18.3", "613", "10813.32"}, {"22.8", "627", "8380.18"}};
  for (bool ml : {false, true}) {
    SCOPED_TRACE(ml ? "Malayalam" : "English");
    const AppLocalizations& m = appLocalizations(ml);
    const auto doc = statementDocument(m, s, kBusiness, ravi(), std::nullopt, statementOf(s, ravi()));
    ASSERT_EQ(doc.rows.size(), 3u);
    ASSERT_EQ(doc.pages.size(), 1u);
    // The Tapioca line and the round-off fit their cells and stay one line each; the long ones
    // (the Malayalam arecanut line among them) take two, no more.
    const StatementRow& second = doc.rows[1];
    ASSERT_EQ(second.subLineLines.size(), 4u);
    EXPECT_EQ(second.subLineLines[1], QStringList{second.subLines[1].first});
    EXPECT_EQ(second.subLineLines[3], QStringList{second.subLines[3].first});
    for (const StatementRow& row : doc.rows)
      for (const QStringList& drawn : row.subLineLines) EXPECT_LE(drawn.size(), 2) << drawn.join(u'|').toStdString();
    if (ml) {
      EXPECT_EQ(doc.rows[0].subLineLines[0].size(), 2) << "the Malayalam arecanut line fits after all";
      EXPECT_EQ(doc.rows[2].noteLines.size(), 2) << "the Malayalam note fits after all";
    }
    EXPECT_EQ(doc.rows[1].height(), 36 + 12 * doc.rows[1].drawnSubLines());

    const QByteArray pdf = statementPdfBytes(doc);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("statement.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    // The page as a viewer shows it, kept for a look, and at a reading size for the OCR.
    const QString shot = shots + (ml ? QStringLiteral("/statement_lines_ml") : QStringLiteral("/statement_lines_en"));
    for (const auto& [prefix, dpi] : {std::pair{shot, "100"}, std::pair{dir.filePath(QStringLiteral("page")), "300"}}) {
      QProcess render;
      render.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QString::fromLatin1(dpi),
                              QStringLiteral("-singlefile"), file.fileName(), prefix});
      ASSERT_TRUE(render.waitForFinished(-1));
      ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    }
    const QString text =
        ocrText(dir.filePath(QStringLiteral("page.png")), ml ? QStringLiteral("mal+eng") : QStringLiteral("eng"));
    const QSet<QString> numbers = numbersIn(text);
    for (const auto& [gross, rate, amount] : lines) {
      EXPECT_TRUE(readBack(numbers, gross, false)) << "weight " << gross << " not read back from:\n"
                                                   << text.toStdString();
      EXPECT_TRUE(readBack(numbers, rate, true)) << "rate " << rate << " not read back from:\n" << text.toStdString();
      EXPECT_TRUE(readBack(numbers, amount, true)) << "amount " << amount << " not read back from:\n"
                                                   << text.toStdString();
    }
  }
}

}  // namespace
}  // namespace kestrava::statement_pdf_test
