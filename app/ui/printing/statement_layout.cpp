/*
 * Builds a party's statement as a document of finished strings and paints its pages as pictures.
 * Ledger lines become rows, long notes and sub-lines are broken to the column width, and only then
 * are the rows divided into pages, so that the heights read there can count the broken lines.
 * Painting works from that document alone and needs a page index within d.pages. Measuring and
 * painting resolve the fonts at the same pixel ratio, so that a break chosen in one holds in the
 * other.
 */
#include "ui/printing/statement_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>
#include <memory>
#include <unordered_map>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

// Page units: 595 by 842 is A4 in points. All positions and font sizes here are in these units,
// and the image's device pixel ratio scales them to real pixels.
constexpr double kPageW = 595;
constexpr double kPageH = 842;
constexpr double kPad = 36;
constexpr double kDateW = 92;
constexpr double kGap = 8;
constexpr double kAmountW = 85;
constexpr double kBalanceW = 95;
// What the other columns leave: 595 - 72 - 92 - 8 - 85 - 95 = 243. Widening another column narrows
// this one and so moves the line breaks.
constexpr double kDetailsW = kPageW - 2 * kPad - kDateW - kGap - kAmountW - kBalanceW;
// A sub-line's later lines start a little in, so they read as the same sub-line.
constexpr double kWrapIndent = 10;
constexpr double kSubLineH = 12;
const QColor kInk(kStatementInkRgb);
const QColor kMuted(kStatementMutedRgb);
const QColor kRowRule(kStatementRuleRgb);

const QString kDot = QStringLiteral(" \u00B7 ");

format::FormatContext formatsOf(const AppLocalizations& m) {
  return format::FormatContext::of(m.isMl() ? format::Lang::ml : format::Lang::en);
}

// Only a positive amount gets a sign here; zero and negative amounts go to format::money as they
// are.
QString signedColumn(int64_t v) { return (v > 0 ? QStringLiteral("+") : QString()) + format::money(v); }

// INT64_MIN has no positive counterpart and negating it would overflow, so it becomes INT64_MAX,
// one less than its true size.
int64_t magnitude(int64_t v) { return v == INT64_MIN ? INT64_MAX : (v < 0 ? -v : v); }

// Cash is worded in the interface language, other accounts by their stored name; an id the ledger
// does not know shows as "?".
QString accountWord(const AppLocalizations& m, const LedgerState& ledger, const std::string& id) {
  const Account* a = ledger.account(id);
  if (!a) return QStringLiteral("?");
  if (a->kind == AccountKind::cash) return m.cash();
  return QString::fromStdString(a->name);
}

// "Paid now ₹500 (Cash)", or with several accounts "(Cash ₹300 · SBI ₹200)"; none without payments.
std::optional<QString> paidNow(const AppLocalizations& m, const LedgerState& ledger, const std::vector<Payment>& pays) {
  if (pays.empty()) return std::nullopt;
  int64_t sum = 0;
  for (const Payment& p : pays) sum = addPaise(sum, p.amount);
  QString names;
  // A single payment's amount equals the sum already shown, so only its account is named.
  if (pays.size() == 1) {
    names = accountWord(m, ledger, pays.front().accountId);
  } else {
    QStringList parts;
    for (const Payment& p : pays)
      parts << accountWord(m, ledger, p.accountId) + QLatin1Char(' ') + format::money(p.amount);
    names = parts.join(kDot);
  }
  return m.paidNow() + QLatin1Char(' ') + format::money(sum) + QStringLiteral(" (") + names + QLatin1Char(')');
}

QString lineText(const format::FormatContext& f, const Trade& t) {
  return format::lineWeight(f, t) + QStringLiteral(" \u00D7 ") + format::money(t.rate);
}

// The fonts are declared before the metrics built from them, because members are initialised in
// declaration order. LinePen remembers fonts by address, so this object must stay in place for as
// long as a pen uses it.
struct Fonts {
  QFont base, bold, small, name18, party14, closing16;
  QFontMetricsF mBase, mBold, mSmall, m18, m14, m16;
  explicit Fonts(QPaintDevice* device)
      : base(make(9, 400)),
        bold(make(9, 700)),
        small(make(8, 400)),
        name18(make(18, 700)),
        party14(make(14, 700)),
        closing16(make(16, 700)),
        mBase(base, device),
        mBold(bold, device),
        mSmall(small, device),
        m18(name18, device),
        m14(party14, device),
        m16(closing16, device) {}
  static QFont make(int px, int weight) {
    QFont f;
    f.setFamilies(theme::fontFamilies());
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
  }
};

// The layout sits behind a pointer because QTextLayout can be neither copied nor moved, while a
// Laid has to move into the cache.
struct Laid {
  std::unique_ptr<QTextLayout> layout;
  double width = 0;   // natural width of the line
  double height = 0;  // ascent and descent of the line
};

// The text as one line of unlimited width.
Laid layOut(const QFont& font, const QString& text) {
  Laid laid;
  laid.layout = std::make_unique<QTextLayout>(text, font);
  // Keeps the shaped glyphs after endLayout; otherwise Qt may throw them away and shape the text
  // again when the line is drawn.
  laid.layout->setCacheEnabled(true);
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setAlignment(Qt::AlignLeft);
  laid.layout->setTextOption(option);
  laid.layout->beginLayout();
  QTextLine line = laid.layout->createLine();
  line.setLineWidth(0x01000000);
  line.setPosition(QPointF(0, 0));
  laid.layout->endLayout();
  laid.width = line.naturalTextWidth();
  laid.height = line.ascent() + line.descent();
  return laid;
}

// One-line texts in boxes, cut with an ellipsis when too wide, drawn as
// QPainter::drawText(box, AlignTop | TextSingleLine) draws them (same place, same clip to the
// box). drawText shaped each text again after the width check had shaped it, and a text that
// repeats on a page (dates, kinds, titles) every time; shaping was over half of a Malayalam
// page's drawing, Malayalam letters costing far more to shape than Latin ones. Here each text
// is shaped once a page.
class LinePen {
 public:
  explicit LinePen(QPainter& p) : p_(p) {}

  // Answers the box height, the font's line height.
  double draw(const QFont& font, const QFontMetricsF& m, const QColor& colour, double x, double y, double w,
              const QString& text, Qt::Alignment align = Qt::AlignLeft) {
    p_.setPen(colour);
    if (!plain(text)) {
      // What the shortcut below does not follow (line breaks, tabs, length variants): as before.
      p_.setFont(font);
      const QString shown = m.horizontalAdvance(text) > w ? m.elidedText(text, Qt::ElideRight, w) : text;
      p_.drawText(QRectF(x, y, w, m.height()), int(align | Qt::AlignTop) | Qt::TextSingleLine, shown);
      return m.height();
    }
    const Laid& laid = laidOut(font, m, w, text);
    const QTextLine line = laid.layout->lineAt(0);
    const QRectF box(x, y, w, m.height());
    // Left-over space goes before the text: 40 wide in a box of 85 starts at 45 when right aligned
    // and at 22.5 when centred.
    const auto offset = [&](double width) {
      if (align & Qt::AlignRight) return w - width;
      if (align & Qt::AlignHCenter) return (w - width) / 2;
      return 0.0;
    };
    // The painter's state is saved and clipped only when the text reaches outside its box, which
    // spares the usual text that cost.
    const bool clip = !box.contains(QRectF(x + offset(laid.width), y, laid.width, laid.height));
    if (clip) {
      p_.save();
      p_.setClipRect(box, Qt::IntersectClip);
    }
    line.draw(&p_, QPointF(x + offset(line.horizontalAdvance()), y));
    if (clip) p_.restore();
    return m.height();
  }

 private:
  // Holds just what shapes the text: the font, the width it may be cut to and the text itself.
  // Colour, place and alignment are applied while drawing, so equal texts in different columns can
  // share a layout if the widths match.
  struct Key {
    const QFont* font;
    double width;
    QString text;
    bool operator==(const Key& o) const { return font == o.font && width == o.width && text == o.text; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return qHashMulti(0, quintptr(k.font), k.width, k.text); }
  };

  // Trailing blanks count in drawText's width check but not in a line's natural width.
  static bool plain(const QString& text) {
    // The empty test must come first, since back() needs at least one character.
    if (text.isEmpty() || text.back().isSpace()) return false;
    for (QChar c : text)
      if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9C)) return false;
    return true;
  }

  // The painter's own copy of the font, which carries the device's resolution.
  const QFont& resolved(const QFont& font) {
    // A short list searched in order, one entry per font used. The reference returned points into
    // the vector, so it holds only until another font is added.
    for (const auto& [from, to] : resolved_)
      if (from == &font) return to;
    // The painter is left with this font set. That does no harm to later texts: the drawText path
    // sets its own font and a laid-out line carries one.
    p_.setFont(font);
    resolved_.emplace_back(&font, p_.font());
    return resolved_.back().second;
  }

  const Laid& laidOut(const QFont& font, const QFontMetricsF& m, double w, const QString& text) {
    Key key{&font, w, text};
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    const QFont& f = resolved(font);
    Laid laid = layOut(f, text);
    // A text too wide is shaped a second time after the cut, and the cut form is stored under the
    // full text's key, so a repeat finds it at once.
    if (laid.width > w) laid = layOut(f, m.elidedText(text, Qt::ElideRight, w));
    // References into an unordered_map survive later insertions, so the caller may go on using
    // this one while the cache grows.
    return cache_.emplace(std::move(key), std::move(laid)).first->second;
  }

  QPainter& p_;
  std::vector<std::pair<const QFont*, QFont>> resolved_;
  std::unordered_map<Key, Laid, KeyHash> cache_;
};

}  // namespace

std::vector<StatementRow> statementRows(const AppLocalizations& m, const LedgerState& ledger,
                                        const PartyStatement& statement) {
  const format::FormatContext f = formatsOf(m);
  std::vector<StatementRow> rows;
  rows.reserve(statement.lines.size());
  for (const LedgerLine& line : statement.lines) {
    StatementRow row;
    row.date = format::fmtDate(f, line.date);
    row.amount = signedColumn(line.change);
    row.balance = signedColumn(line.balance);
    // A payment without a bill is a row of its own. Payments made with a bill are told in the
    // bill's note instead, and a line with neither keeps just its date, amount and balance.
    if (line.payment && !line.bill) {
      const Payment& pay = *line.payment;
      row.details = (pay.direction == PaymentDirection::received ? m.received() : m.paid()) + kDot +
                    accountWord(m, ledger, pay.accountId);
      row.note = QString::fromStdString(pay.note);
    } else if (line.bill) {
      const Bill& bill = *line.bill;
      const QString kind = bill.kind == TradeKind::sale ? m.sale() : m.purchase();
      const auto paid = paidNow(m, ledger, line.payments);
      const QString billNote = QString::fromStdString(bill.note);
      QStringList notes;
      // One trade without round-off fits in the details and the note. Two trades, or one with a
      // round-off, go to sub-lines with an amount each, so the parts of the total can be seen.
      if (line.lines.size() < 2 && bill.roundOff == 0) {
        row.details = kind;
        for (const Trade& t : line.lines) {
          // An item the ledger does not know is left out of the name, but its weight and rate are
          // still shown.
          if (const Item* item = ledger.item(t.itemId)) row.details += kDot + format::itemName(f, *item);
          notes << lineText(f, t);
        }
      } else {
        row.details = kind;
        for (const Trade& t : line.lines) {
          const Item* item = ledger.item(t.itemId);
          const QString text = (item ? format::itemName(f, *item) + QStringLiteral(": ") : QString()) + lineText(f, t);
          // The amount is worked out again from rate, net weight and the bill's own rounding rule,
          // not read from the trade.
          row.subLines.emplace_back(text, format::money(amountOf(t.rate, bill.lineRounding, netKg(t))));
        }
        if (bill.roundOff != 0) {
          // The sign is written here, with a true minus, so format::money is given the size alone:
          // a round-off of -50 goes in as 50.
          row.subLines.emplace_back(m.roundOff(), (bill.roundOff < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) +
                                                      format::money(magnitude(bill.roundOff)));
        }
      }
      // The note's order is fixed: weight and rate when not in sub-lines, then what was paid, then
      // the trader's own words.
      if (paid) notes << *paid;
      if (!billNote.isEmpty()) notes << billNote;
      row.note = notes.join(kDot);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

// The signs between a line's parts; each stays with what follows it.
bool isSign(QChar c) { return c == QChar(0x00D7) || c == u'=' || c == QChar(0x2212) || c == QChar(0x00B7); }

// Where the longest start of `text` that fits `w` ends: at a blank between the text's parts
// (before a sign, after ": ") when one fits, else at any blank not right after a sign, else
// between two letters. 0 when not even the first letter fits.
template <typename Width>
qsizetype fittingEnd(const QString& text, double w, const Width& width) {
  const auto fits = [&](qsizetype end) { return width(text.left(end)) <= w; };
  // In "Rubber: 10 kg × ₹200" the first pass tries the blank before "×", then the one after the
  // colon. Only if neither start fits does the second pass try the blank inside "10 kg". A break
  // between parts thus wins even where a plain blank would fill the line better.
  for (int pass = 0; pass < 2; ++pass) {
    // Going from the right finds the longest start first. Stopping above 0 rules out an empty
    // first line and keeps text[i - 1] in range.
    for (qsizetype i = text.size() - 1; i > 0; --i) {
      if (text[i] != u' ') continue;
      const bool between = (i + 1 < text.size() && isSign(text[i + 1])) || text[i - 1] == u':';
      // The second pass passes over a blank right after a sign, so that "×" is not parted from its
      // rate.
      if (pass == 0 ? !between : isSign(text[i - 1])) continue;
      if (fits(i)) return i;
    }
  }
  // One word wider than the cell: cut between letters, never inside one.
  std::vector<qsizetype> ends;
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
  // The finder answers -1 when it runs out. The end of the text is left out, since callers come
  // here only when the whole does not fit.
  for (qsizetype at = letters.toNextBoundary(); at > 0 && at < text.size(); at = letters.toNextBoundary())
    ends.push_back(at);
  qsizetype best = 0;
  size_t low = 0, high = ends.size();
  // Halving keeps the costly measurements few and relies on a longer start being no narrower. With
  // ends 1 to 5 and room for 3: 3 fits, 5 does not, 4 does not, and best stays 3.
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (fits(ends[mid])) {
      best = ends[mid];
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return best;
}

// What follows a break: the line break itself parts it from the text before, so a " · " there goes.
QString afterBreak(const QString& text, qsizetype end) {
  QString rest = text.mid(end).trimmed();
  // Only the dot goes: "10 kg × ₹200" broken before the "×" still begins its next line with it.
  if (rest.startsWith(QChar(0x00B7))) rest = rest.mid(1).trimmed();
  return rest;
}

}  // namespace

void fitStatementRows(std::vector<StatementRow>& rows) {
  theme::loadFonts();
  // Measured as a page measures them: the page's font as a painter on a page picture resolves it.
  QImage probe(1, 1, QImage::Format_RGB32);
  probe.setDevicePixelRatio(kStatementPixelRatio);
  QPainter painter(&probe);
  const Fonts fonts(&probe);
  painter.setFont(fonts.small);
  // The painter's copy of the font carries the probe's resolution, as LinePen's copy does on a
  // real page.
  const QFont small = painter.font();
  painter.end();
  const auto width = [&](const QString& text) { return layOut(small, text).width; };
  for (StatementRow& row : rows) {
    // Earlier breaks are cleared, so rows can be fitted again. An empty list means the note is
    // drawn whole, on one line.
    row.noteLines.clear();
    if (width(row.note) > kDetailsW) {
      // A note is broken once at most; a second part still too wide is cut with an ellipsis when
      // drawn.
      const qsizetype end = fittingEnd(row.note, kDetailsW, width);
      if (end > 0) row.noteLines = {row.note.left(end).trimmed(), afterBreak(row.note, end)};
    }
    row.subLineLines.clear();
    for (const auto& sub : row.subLines) {
      QStringList lines;
      QString rest = sub.first;
      double room = kDetailsW;
      // Sub-lines get as many lines as they need, 243 wide for the first and 233 for the rest
      // because of the indent. Each round takes at least one letter off, so the loop ends.
      while (width(rest) > room) {
        const qsizetype end = fittingEnd(rest, room, width);
        if (end <= 0) break;  // not one letter fits: left to the ellipsis
        lines << rest.left(end).trimmed();
        rest = afterBreak(rest, end);
        room = kDetailsW - kWrapIndent;
      }
      lines << rest;
      // A list is added even for an unbroken sub-line, so both vectors share the same index.
      row.subLineLines.push_back(std::move(lines));
    }
  }
}

std::vector<std::vector<size_t>> paginateStatement(const std::vector<StatementRow>& rows) {
  // Starts with one page, so a statement without rows still has a place for its heading and
  // closing balance.
  std::vector<std::vector<size_t>> pages(1);
  int room = kFirstPageRoom;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int h = rows[i].height();
    // Rows are not split. One taller than the room left opens a new page, but an empty page takes
    // any row; without that test a row taller than a whole page would leave a blank page before
    // it.
    if (h > room && !pages.back().empty()) {
      pages.emplace_back();
      room = kLaterPageRoom;
    }
    pages.back().push_back(i);
    room -= h;
  }
  return pages;
}

QString statementPeriodText(const AppLocalizations& m, const std::optional<DateRange>& range) {
  if (!range) return m.all();
  const format::FormatContext f = formatsOf(m);
  const QString first = format::fmtDate(f, range->start);
  // The range's end is the first moment outside it, so a day is taken off: 1 March to 1 April
  // reads as 1 March – 31 March, and a range of one day as a single date.
  const QString last = format::fmtDate(f, range->end.addMicroseconds(-int64_t(24) * 3600 * 1000000));
  return last == first ? first : first + QStringLiteral(" \u2013 ") + last;
}

StatementDocument statementDocument(const AppLocalizations& m, const LedgerState& ledger, const BusinessInfo& business,
                                    const Party& party, const std::optional<DateRange>& range,
                                    const PartyStatement& statement) {
  // Needed before fitting, as widths measured without the bundled fonts would not match the
  // painted page.
  theme::loadFonts();
  StatementDocument d;
  d.malayalam = m.isMl();
  const QString partyName = QString::fromStdString(party.name);
  const QString businessName = QString::fromStdString(business.businessName);
  d.title = m.statement() + QStringLiteral(" \u2013 ") + partyName;
  d.businessName = businessName;
  QStringList contact;
  if (!business.phone.empty()) contact << QString::fromStdString(business.phone);
  if (!business.place.empty()) contact << QString::fromStdString(business.place);
  d.phonePlace = contact.join(kDot);
  d.statementWord = m.statement().toUpper();
  d.partyName = partyName;
  d.periodText = statementPeriodText(m, range);
  d.periodLine = m.period() + QStringLiteral(": ") + d.periodText;
  // The words tell who owes whom from the balance's sign, which is why the amounts beside them are
  // printed without one.
  const auto owes = [&](int64_t b) { return m.statementOwes(b, partyName, businessName); };
  d.openingLine = m.openingBalance() + QStringLiteral(": ") + format::money(magnitude(statement.opening)) +
                  QStringLiteral(" (") + owes(statement.opening) + QLatin1Char(')');
  // Any positive balance would do here; 1 merely picks the wording that explains the plus sign.
  d.legend = QStringLiteral("+ = ") + owes(1);
  d.columnTitles = {m.date(), m.details(), m.amount(), m.balance()};
  d.closingWord = m.closingBalance();
  d.closingAmount = format::money(magnitude(statement.closing));
  d.closingOwes = owes(statement.closing);
  d.rows = statementRows(m, ledger, statement);
  fitStatementRows(d.rows);
  // Must follow the fitting, and the labels must follow this, since each one names the total
  // number of pages.
  d.pages = paginateStatement(d.rows);
  for (size_t i = 0; i < d.pages.size(); ++i) d.pageLabels.push_back(m.pageOf(int(i) + 1, int(d.pages.size())));
  return d;
}

void paintStatementPage(QImage& image, const StatementDocument& d, size_t page) {
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setLayoutDirection(Qt::LeftToRight);
  const Fonts fonts(&image);
  LinePen pen(p);
  const double left = kPad;
  const double width = kPageW - 2 * kPad;
  // The running position down the page: each draw answers its height, which is added before the
  // next text.
  double y = kPad;

  // The full heading stands on the first page only; later ones repeat the party and period in one
  // line. Height added to either takes space from the rows, so kFirstPageRoom or kLaterPageRoom
  // has to change with it.
  if (page == 0) {
    y += pen.draw(fonts.name18, fonts.m18, kInk, left, y, width, d.businessName);
    if (!d.phonePlace.isEmpty()) y += pen.draw(fonts.small, fonts.mSmall, kMuted, left, y, width, d.phonePlace);
    y += 20;
    y += pen.draw(fonts.small, fonts.mSmall, kMuted, left, y, width, d.statementWord);
    y += pen.draw(fonts.party14, fonts.m14, kInk, left, y, width, d.partyName);
    y += 8;
    y += pen.draw(fonts.base, fonts.mBase, kInk, left, y, width, d.periodLine);
    y += pen.draw(fonts.base, fonts.mBase, kInk, left, y, width, d.openingLine);
    y += 4;
    y += pen.draw(fonts.small, fonts.mSmall, kMuted, left, y, width, d.legend);
  } else {
    y += pen.draw(fonts.bold, fonts.mBold, kInk, left, y, width, d.partyName + kDot + d.periodText);
  }
  y += 16;

  const double xDate = left;
  const double xDetails = xDate + kDateW + kGap;
  const double detailsW = kDetailsW;
  const double xAmount = xDetails + detailsW;
  const double xBalance = xAmount + kAmountW;
  y += 8;
  // The four titles share one line, so only the last draw moves y on.
  pen.draw(fonts.small, fonts.mSmall, kMuted, xDate, y, kDateW, d.columnTitles.value(0));
  pen.draw(fonts.small, fonts.mSmall, kMuted, xDetails, y, detailsW, d.columnTitles.value(1));
  pen.draw(fonts.small, fonts.mSmall, kMuted, xAmount, y, kAmountW, d.columnTitles.value(2), Qt::AlignRight);
  y += pen.draw(fonts.small, fonts.mSmall, kMuted, xBalance, y, kBalanceW, d.columnTitles.value(3), Qt::AlignRight);
  y += 8;
  p.fillRect(QRectF(left, y, width, 1), kInk);
  y += 1;

  for (size_t index : d.pages[page]) {
    const StatementRow& row = d.rows[index];
    // The height the pagination counted. The content is measured here with the real fonts and
    // centred in it: 30 of content in a row of 40 starts 5 down.
    const double rowH = row.height();
    // The first note line takes the font's own height and each further one a fixed 12, matching
    // the steps at which they are drawn below.
    const double noteH = row.note.isEmpty() ? 0 : fonts.mSmall.height() + kSubLineH * row.extraNoteLines();
    const double firstH = std::max(fonts.mBold.height() + noteH, fonts.mBase.height());
    const double contentH = firstH + kSubLineH * double(row.drawnSubLines());
    double top = y + (rowH - contentH) / 2;
    pen.draw(fonts.base, fonts.mBase, kInk, xDate, top, kDateW, row.date);
    pen.draw(fonts.base, fonts.mBase, kInk, xAmount, top, kAmountW, row.amount, Qt::AlignRight);
    pen.draw(fonts.bold, fonts.mBold, kInk, xBalance, top, kBalanceW, row.balance, Qt::AlignRight);
    const double noteY = top + pen.draw(fonts.bold, fonts.mBold, kInk, xDetails, top, detailsW, row.details);
    if (row.noteLines.size() > 1) {
      for (qsizetype k = 0; k < row.noteLines.size(); ++k)
        pen.draw(fonts.small, fonts.mSmall, kMuted, xDetails, noteY + kSubLineH * double(k), detailsW,
                 row.noteLines[k]);
    } else if (!row.note.isEmpty()) {
      pen.draw(fonts.small, fonts.mSmall, kMuted, xDetails, noteY, detailsW, row.note);
    }
    double subY = top + firstH;
    for (size_t i = 0; i < row.subLines.size(); ++i) {
      const auto& [text, amount] = row.subLines[i];
      // A row that was never fitted has no broken lines; its sub-line is then drawn whole and cut
      // if too wide.
      const QStringList lines = i < row.subLineLines.size() ? row.subLineLines[i] : QStringList{text};
      for (qsizetype k = 0; k < lines.size(); ++k) {
        // Centres the text in its slot of 12: a font 10 high starts 1 below the slot's top.
        const double centre = subY + (kSubLineH - fonts.mSmall.height()) / 2;
        const double indent = k == 0 ? 0 : kWrapIndent;
        pen.draw(fonts.small, fonts.mSmall, kMuted, xDetails + indent, centre, detailsW - indent, lines[k]);
        // The amount beside the line that ends in the rate.
        if (k + 1 == lines.size())
          pen.draw(fonts.small, fonts.mSmall, kMuted, xAmount, centre, kAmountW, amount, Qt::AlignRight);
        subY += kSubLineH;
      }
    }
    // The rule takes the row's own last unit, so it adds nothing to the height that was paginated.
    p.fillRect(QRectF(left, y + rowH - 1, width, 1), kRowRule);
    y += rowH;
  }

  // The closing balance follows straight after the last row, on the last page only.
  if (page + 1 == d.pages.size()) {
    y += 16;
    y += pen.draw(fonts.small, fonts.mSmall, kMuted, left, y, width, d.closingWord, Qt::AlignRight);
    y += pen.draw(fonts.closing16, fonts.m16, kInk, left, y, width, d.closingAmount, Qt::AlignRight);
    pen.draw(fonts.base, fonts.mBase, kInk, left, y, width, d.closingOwes, Qt::AlignRight);
  }
  // Placed from the bottom edge and not from y, so the page number stands at the same height on
  // each page.
  pen.draw(fonts.small, fonts.mSmall, kMuted, left, kPageH - kPad - fonts.mSmall.height(), width, d.pageLabels[page],
           Qt::AlignRight);
}

QImage blankStatementPage() {
  // Rounded up so that no part of a unit is lost at the edges; a ratio of 2 would give 1190 by
  // 1684 pixels.
  QImage image(int(std::ceil(kPageW * kStatementPixelRatio)), int(std::ceil(kPageH * kStatementPixelRatio)),
               QImage::Format_RGB32);
  // From here on a painter on this image works in page units instead of pixels.
  image.setDevicePixelRatio(kStatementPixelRatio);
  return image;
}

QImage renderStatementPage(const StatementDocument& d, size_t page) {
  // paintStatementPage loads no fonts itself, so whoever calls it directly must have them loaded
  // already.
  theme::loadFonts();
  QImage image = blankStatementPage();
  paintStatementPage(image, d, page);
  return image;
}

}  // namespace kestrava
