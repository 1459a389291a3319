#include "ui/printing/statement_pdf.h"

#include <QFontMetricsF>
#include <QDateTime>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <unordered_map>

#ifdef KESTRAVA_ZLIB
#include <zlib.h>
#endif

#include "data/off_thread.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

constexpr double kPageW = 595;
constexpr double kPageH = 842;
constexpr double kPad = 36;
constexpr double kDateW = 92;
constexpr double kGap = 8;
constexpr double kAmountW = 85;
constexpr double kBalanceW = 95;
constexpr double kDetailsW = kPageW - 2 * kPad - kDateW - kGap - kAmountW - kBalanceW;
// A sub-line's later lines start a little in, so they read as the same sub-line.
constexpr double kWrapIndent = 10;
constexpr double kSubLineH = 12;
constexpr QRgb kInkRgb = qRgb(0x1A, 0x1A, 0x1A);
constexpr QRgb kMutedRgb = qRgb(0x7C, 0x81, 0x8B);
constexpr QRgb kRowRuleRgb = qRgb(0xEC, 0xED, 0xF0);
const QColor kInk(kInkRgb);
const QColor kMuted(kMutedRgb);
const QColor kRowRule(kRowRuleRgb);

const QString kDot = QStringLiteral(" \u00B7 ");

format::FormatContext formatsOf(const AppLocalizations& m) {
  return format::FormatContext::of(m.isMl() ? format::Lang::ml : format::Lang::en);
}

QString signedColumn(int64_t v) { return (v > 0 ? QStringLiteral("+") : QString()) + format::money(v); }

int64_t magnitude(int64_t v) { return v == INT64_MIN ? INT64_MAX : (v < 0 ? -v : v); }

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
  if (pays.size() == 1) {
    names = accountWord(m, ledger, pays.front().accountId);
  } else {
    QStringList parts;
    for (const Payment& p : pays) parts << accountWord(m, ledger, p.accountId) + QLatin1Char(' ') + format::money(p.amount);
    names = parts.join(kDot);
  }
  return m.paidNow() + QLatin1Char(' ') + format::money(sum) + QStringLiteral(" (") + names + QLatin1Char(')');
}

QString lineText(const format::FormatContext& f, const Trade& t) {
  return format::lineWeight(f, t) + QStringLiteral(" \u00D7 ") + format::money(t.rate);
}

struct Fonts {
  QFont base, bold, small, name18, party14, closing16;
  QFontMetricsF mBase, mBold, mSmall, m18, m14, m16;
  explicit Fonts(QPaintDevice* device)
      : base(make(9, 400)), bold(make(9, 700)), small(make(8, 400)), name18(make(18, 700)), party14(make(14, 700)),
        closing16(make(16, 700)), mBase(base, device), mBold(bold, device), mSmall(small, device),
        m18(name18, device), m14(party14, device), m16(closing16, device) {}
  static QFont make(int px, int weight) {
    QFont f;
    f.setFamilies(theme::fontFamilies());
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
  }
};

struct Laid {
  std::unique_ptr<QTextLayout> layout;
  double width = 0;   // natural width of the line
  double height = 0;  // ascent and descent of the line
};

// The text as one line of unlimited width.
Laid layOut(const QFont& font, const QString& text) {
  Laid laid;
  laid.layout = std::make_unique<QTextLayout>(text, font);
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
    const auto offset = [&](double width) {
      if (align & Qt::AlignRight) return w - width;
      if (align & Qt::AlignHCenter) return (w - width) / 2;
      return 0.0;
    };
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
  struct Key {
    const QFont* font;
    double width;
    QString text;
    bool operator==(const Key& o) const { return font == o.font && width == o.width && text == o.text; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return qHashMulti(0, quintptr(k.font), k.width, k.text);
    }
  };

  // Trailing blanks count in drawText's width check but not in a line's natural width.
  static bool plain(const QString& text) {
    if (text.isEmpty() || text.back().isSpace()) return false;
    for (QChar c : text)
      if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x9C)) return false;
    return true;
  }

  // The painter's own copy of the font, which carries the device's resolution.
  const QFont& resolved(const QFont& font) {
    for (const auto& [from, to] : resolved_)
      if (from == &font) return to;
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
    if (laid.width > w) laid = layOut(f, m.elidedText(text, Qt::ElideRight, w));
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
      if (line.lines.size() < 2 && bill.roundOff == 0) {
        row.details = kind;
        for (const Trade& t : line.lines) {
          if (const Item* item = ledger.item(t.itemId)) row.details += kDot + format::itemName(f, *item);
          notes << lineText(f, t);
        }
      } else {
        row.details = kind;
        for (const Trade& t : line.lines) {
          const Item* item = ledger.item(t.itemId);
          const QString text = (item ? format::itemName(f, *item) + QStringLiteral(": ") : QString()) + lineText(f, t);
          row.subLines.emplace_back(text, format::money(amountOf(t.rate, bill.lineRounding, netKg(t))));
        }
        if (bill.roundOff != 0) {
          row.subLines.emplace_back(m.roundOff(), (bill.roundOff < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) +
                                                      format::money(magnitude(bill.roundOff)));
        }
      }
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
  for (int pass = 0; pass < 2; ++pass) {
    for (qsizetype i = text.size() - 1; i > 0; --i) {
      if (text[i] != u' ') continue;
      const bool between = (i + 1 < text.size() && isSign(text[i + 1])) || text[i - 1] == u':';
      if (pass == 0 ? !between : isSign(text[i - 1])) continue;
      if (fits(i)) return i;
    }
  }
  // One word wider than the cell: cut between letters, never inside one.
  std::vector<qsizetype> ends;
  QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype at = letters.toNextBoundary(); at > 0 && at < text.size(); at = letters.toNextBoundary())
    ends.push_back(at);
  qsizetype best = 0;
  size_t low = 0, high = ends.size();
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
  const QFont small = painter.font();
  painter.end();
  const auto width = [&](const QString& text) { return layOut(small, text).width; };
  for (StatementRow& row : rows) {
    row.noteLines.clear();
    if (width(row.note) > kDetailsW) {
      const qsizetype end = fittingEnd(row.note, kDetailsW, width);
      if (end > 0) row.noteLines = {row.note.left(end).trimmed(), afterBreak(row.note, end)};
    }
    row.subLineLines.clear();
    for (const auto& sub : row.subLines) {
      QStringList lines;
      QString rest = sub.first;
      double room = kDetailsW;
      while (width(rest) > room) {
        const qsizetype end = fittingEnd(rest, room, width);
        if (end <= 0) break;  // not one letter fits: left to the ellipsis
        lines << rest.left(end).trimmed();
        rest = afterBreak(rest, end);
        room = kDetailsW - kWrapIndent;
      }
      lines << rest;
      row.subLineLines.push_back(std::move(lines));
    }
  }
}

std::vector<std::vector<size_t>> paginateStatement(const std::vector<StatementRow>& rows) {
  std::vector<std::vector<size_t>> pages(1);
  int room = kFirstPageRoom;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int h = rows[i].height();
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
  const QString last = format::fmtDate(f, range->end.addMicroseconds(-int64_t(24) * 3600 * 1000000));
  return last == first ? first : first + QStringLiteral(" \u2013 ") + last;
}

StatementDocument statementDocument(const AppLocalizations& m, const LedgerState& ledger, const BusinessInfo& business,
                                    const Party& party, const std::optional<DateRange>& range,
                                    const PartyStatement& statement) {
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
  const auto owes = [&](int64_t b) { return m.statementOwes(b, partyName, businessName); };
  d.openingLine = m.openingBalance() + QStringLiteral(": ") + format::money(magnitude(statement.opening)) +
                  QStringLiteral(" (") + owes(statement.opening) + QLatin1Char(')');
  d.legend = QStringLiteral("+ = ") + owes(1);
  d.columnTitles = {m.date(), m.details(), m.amount(), m.balance()};
  d.closingWord = m.closingBalance();
  d.closingAmount = format::money(magnitude(statement.closing));
  d.closingOwes = owes(statement.closing);
  d.rows = statementRows(m, ledger, statement);
  fitStatementRows(d.rows);
  d.pages = paginateStatement(d.rows);
  for (size_t i = 0; i < d.pages.size(); ++i) d.pageLabels.push_back(m.pageOf(int(i) + 1, int(d.pages.size())));
  return d;
}

namespace {

// Draws the page on `image`, which is the page's size at the pixel ratio.
void paintStatementPage(QImage& image, const StatementDocument& d, size_t page) {
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setLayoutDirection(Qt::LeftToRight);
  const Fonts fonts(&image);
  LinePen pen(p);
  const double left = kPad;
  const double width = kPageW - 2 * kPad;
  double y = kPad;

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
  pen.draw(fonts.small, fonts.mSmall, kMuted, xDate, y, kDateW, d.columnTitles.value(0));
  pen.draw(fonts.small, fonts.mSmall, kMuted, xDetails, y, detailsW, d.columnTitles.value(1));
  pen.draw(fonts.small, fonts.mSmall, kMuted, xAmount, y, kAmountW, d.columnTitles.value(2), Qt::AlignRight);
  y += pen.draw(fonts.small, fonts.mSmall, kMuted, xBalance, y, kBalanceW, d.columnTitles.value(3), Qt::AlignRight);
  y += 8;
  p.fillRect(QRectF(left, y, width, 1), kInk);
  y += 1;

  for (size_t index : d.pages[page]) {
    const StatementRow& row = d.rows[index];
    const double rowH = row.height();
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
        pen.draw(fonts.small, fonts.mSmall, kMuted, xDetails, noteY + kSubLineH * double(k), detailsW, row.noteLines[k]);
    } else if (!row.note.isEmpty()) {
      pen.draw(fonts.small, fonts.mSmall, kMuted, xDetails, noteY, detailsW, row.note);
    }
    double subY = top + firstH;
    for (size_t i = 0; i < row.subLines.size(); ++i) {
      const auto& [text, amount] = row.subLines[i];
      const QStringList lines = i < row.subLineLines.size() ? row.subLineLines[i] : QStringList{text};
      for (qsizetype k = 0; k < lines.size(); ++k) {
        const double centre = subY + (kSubLineH - fonts.mSmall.height()) / 2;
        const double indent = k == 0 ? 0 : kWrapIndent;
        pen.draw(fonts.small, fonts.mSmall, kMuted, xDetails + indent, centre, detailsW - indent, lines[k]);
        // The amount beside the line that ends in the rate.
        if (k + 1 == lines.size())
          pen.draw(fonts.small, fonts.mSmall, kMuted, xAmount, centre, kAmountW, amount, Qt::AlignRight);
        subY += kSubLineH;
      }
    }
    p.fillRect(QRectF(left, y + rowH - 1, width, 1), kRowRule);
    y += rowH;
  }

  if (page + 1 == d.pages.size()) {
    y += 16;
    y += pen.draw(fonts.small, fonts.mSmall, kMuted, left, y, width, d.closingWord, Qt::AlignRight);
    y += pen.draw(fonts.closing16, fonts.m16, kInk, left, y, width, d.closingAmount, Qt::AlignRight);
    pen.draw(fonts.base, fonts.mBase, kInk, left, y, width, d.closingOwes, Qt::AlignRight);
  }
  pen.draw(fonts.small, fonts.mSmall, kMuted, left, kPageH - kPad - fonts.mSmall.height(), width,
           d.pageLabels[page], Qt::AlignRight);
}

// 32 bits a pixel, the format Qt draws fastest on.
QImage blankPage() {
  QImage image(int(std::ceil(kPageW * kStatementPixelRatio)), int(std::ceil(kPageH * kStatementPixelRatio)),
               QImage::Format_RGB32);
  image.setDevicePixelRatio(kStatementPixelRatio);
  return image;
}

}  // namespace

QImage renderStatementPage(const StatementDocument& d, size_t page) {
  theme::loadFonts();
  QImage image = blankPage();
  paintStatementPage(image, d, page);
  return image;
}

namespace {

// A page picture as a PDF image of two bits a pixel under Flate, indexing the page's own four
// colours (ink, muted text, row rules, paper): the pages are text, which keeps sharp (no smearing
// around the letters as with a photo encoding) at a small part of the size, and a statement goes
// to a farmer's phone. Each edge pixel of a letter takes the nearest of the four.
struct PagePicture {
  int width = 0;
  int height = 0;
  QByteArray data;
};

constexpr int kGreyBits = 2;
// The greys of kInk, kMuted, kRowRule and white, darkest first.
constexpr std::array<int, 4> kPageGreys{qGray(kInkRgb), qGray(kMutedRgb), qGray(kRowRuleRgb), 255};

// Each grey to the index of the nearest page grey. Made by the compiler, not at run time: GCC 12 at
// -O3 vectorised the run-time loop wrongly and sent every grey from 80 to 183 to the row rules' grey,
// so a Release statement drew its muted texts nearly white.
constexpr std::array<uchar, 256> nearestGreys() {
  std::array<uchar, 256> map{};
  for (int v = 0; v < 256; ++v) {
    int best = 0;
    int bestDistance = 256;
    for (int k = 0; k < int(kPageGreys.size()); ++k) {
      const int distance = kPageGreys[size_t(k)] > v ? kPageGreys[size_t(k)] - v : v - kPageGreys[size_t(k)];
      if (distance < bestDistance) {
        best = k;
        bestDistance = distance;
      }
    }
    map[size_t(v)] = uchar(best);
  }
  return map;
}
constexpr std::array<uchar, 256> kNearestGrey = nearestGreys();
static_assert(kNearestGrey[size_t(kPageGreys[0])] == 0 && kNearestGrey[size_t(kPageGreys[1])] == 1 &&
              kNearestGrey[size_t(kPageGreys[2])] == 2 && kNearestGrey[255] == 3);
static_assert(kNearestGrey[(kPageGreys[0] + kPageGreys[1]) / 2 + 1] == 1 &&
              kNearestGrey[(kPageGreys[1] + kPageGreys[2]) / 2] == 1);

// Flate with run-length matches only (zlib's Z_RLE). A page is mostly runs of paper; level 6's
// search for matches further back took over half of a statement's time, in either language, for
// pages only 1-2 % smaller.
QByteArray flate(const QByteArray& raw) {
#ifndef KESTRAVA_ZLIB
  // No zlib to call directly: Qt's default strategy, slower for the same pictures.
  QByteArray out = qCompress(raw, 6);
  out.remove(0, 4);  // qCompress puts a length before the zlib stream
  return out;
#else
  z_stream z{};
  // With valid arguments and an output of deflateBound's size, only a lack of memory can fail.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) throw std::bad_alloc();
  QByteArray out(qsizetype(deflateBound(&z, uLong(raw.size()))), Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
  z.avail_in = uInt(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int done = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (done != Z_STREAM_END) throw std::bad_alloc();
  out.truncate(qsizetype(z.total_out));
  return out;
#endif
}

QByteArray pageGreysHex() {
  QByteArray hex;
  for (int g : kPageGreys) hex.append(QByteArray::number(g, 16).rightJustified(2, '0').toUpper());
  return hex;
}

PagePicture encodePage(const QImage& image) {
  PagePicture out;
  out.width = image.width();
  out.height = image.height();
  constexpr int perByte = 8 / kGreyBits;
  static_assert(perByte == 4, "a byte is packed from four pixels below");
  const int width = out.width;
  const qsizetype rowBytes = (width + perByte - 1) / perByte;
  QByteArray raw(rowBytes * out.height, '\0');
  const int whole = width / perByte;
  const auto level = [&](QRgb px, int slot) { return uchar(kNearestGrey[size_t(qGray(px))] << (8 - kGreyBits * (slot + 1))); };
  for (int y = 0; y < out.height; ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    auto* to = reinterpret_cast<uchar*>(raw.data() + rowBytes * y);
    // Over half of a page's rows are blank paper: a whole row is checked at once.
    QRgb all = ~QRgb{0};
    for (int x = 0; x < whole * perByte; ++x) all &= from[x];
    if (all == ~QRgb{0}) {
      std::memset(to, 0xFF, size_t(whole));
    } else {
      for (int b = 0; b < whole; ++b) {
        const QRgb* px = from + b * perByte;
        // Most of a row is paper too: four white pixels at once.
        uint64_t pair[2];
        std::memcpy(pair, px, sizeof pair);
        if ((pair[0] & pair[1]) == ~uint64_t{0}) {
          to[b] = 0xFF;
          continue;
        }
        to[b] = level(px[0], 0) | level(px[1], 1) | level(px[2], 2) | level(px[3], 3);
      }
    }
    for (int x = whole * perByte; x < width; ++x) to[whole] |= level(from[x], x - whole * perByte);
  }
  out.data = flate(raw);
  return out;
}

// A PDF text string: UTF-16 with its byte-order mark, every byte outside plain ASCII (and the
// three that need it) escaped, so no line end inside it can be rewritten by a reader.
QByteArray pdfText(const QString& text) {
  QByteArray bytes("\xFE\xFF", 2);
  for (QChar c : text) {
    bytes.append(char(c.unicode() >> 8));
    bytes.append(char(c.unicode() & 0xFF));
  }
  QByteArray out("(");
  for (char ch : bytes) {
    const uchar u = uchar(ch);
    if (u == '(' || u == ')' || u == '\\') {
      out.append('\\').append(ch);
    } else if (u < 0x20 || u > 0x7E) {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", unsigned(u));
      out.append(esc, 4);
    } else {
      out.append(ch);
    }
  }
  return out.append(')');
}

// One full-page picture per A4 page (595.28 x 841.89 points), written straight out: the pictures
// are encoded on worker threads, which Qt's PDF writer would do one by one on its own thread.
class PicturePdf {
 public:
  PicturePdf(const QString& title, size_t pages) : pages_(pages) {
    out_.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    begin(1);
    out_.append("<<\n/Title ").append(pdfText(title));
    out_.append("\n/Creator ").append(pdfText(QStringLiteral("Kestrava")));
    out_.append("\n/CreationDate (D:")
        .append(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1())
        .append("Z)\n>>\n");
    end();
    begin(2);
    out_.append("<<\n/Type /Catalog\n/Pages 3 0 R\n>>\n");
    end();
    begin(3);
    out_.append("<<\n/Type /Pages\n/Kids [");
    for (size_t i = 0; i < pages_; ++i) out_.append(' ').append(QByteArray::number(pageObject(i))).append(" 0 R");
    out_.append(" ]\n/Count ").append(QByteArray::number(qulonglong(pages_))).append("\n>>\n");
    end();
  }

  void addPage(const PagePicture& picture) {
    const size_t i = added_++;
    const QByteArray draw = QByteArrayLiteral("q\n595.28 0 0 841.89 0 0 cm\n/Im0 Do\nQ\n");
    begin(pageObject(i));
    out_.append("<<\n/Type /Page\n/Parent 3 0 R\n/MediaBox [0 0 595.28 841.89]\n/Resources << /XObject << /Im0 ")
        .append(QByteArray::number(pageObject(i) + 2))
        .append(" 0 R >> /ProcSet [/PDF /ImageI] >>\n/Contents ")
        .append(QByteArray::number(pageObject(i) + 1))
        .append(" 0 R\n>>\n");
    end();
    begin(pageObject(i) + 1);
    out_.append("<<\n/Length ").append(QByteArray::number(draw.size())).append("\n>>\nstream\n");
    out_.append(draw).append("endstream\n");
    end();
    begin(pageObject(i) + 2);
    out_.append("<<\n/Type /XObject\n/Subtype /Image\n/Width ")
        .append(QByteArray::number(picture.width))
        .append("\n/Height ")
        .append(QByteArray::number(picture.height))
        .append("\n/ColorSpace [/Indexed /DeviceGray 3 <")
        .append(pageGreysHex())
        .append(">]\n/BitsPerComponent ")
        .append(QByteArray::number(kGreyBits))
        .append("\n/Filter /FlateDecode\n/Length ")
        .append(QByteArray::number(picture.data.size()))
        .append("\n>>\nstream\n");
    out_.append(picture.data).append("\nendstream\n");
    end();
  }

  QByteArray finish() {
    const qsizetype xref = out_.size();
    const size_t count = offsets_.size() + 1;
    out_.append("xref\n0 ").append(QByteArray::number(qulonglong(count))).append("\n0000000000 65535 f \n");
    for (qsizetype at : offsets_) {
      char line[21];
      std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(at));
      out_.append(line, 20);
    }
    out_.append("trailer\n<<\n/Size ").append(QByteArray::number(qulonglong(count)));
    out_.append("\n/Info 1 0 R\n/Root 2 0 R\n>>\nstartxref\n").append(QByteArray::number(xref)).append("\n%%EOF\n");
    return std::move(out_);
  }

 private:
  static size_t pageObject(size_t i) { return 4 + 3 * i; }
  void begin(size_t object) {
    if (offsets_.size() < object) offsets_.resize(object);
    offsets_[object - 1] = out_.size();
    out_.append(QByteArray::number(qulonglong(object))).append(" 0 obj\n");
  }
  void end() { out_.append("endobj\n"); }

  size_t pages_;
  size_t added_ = 0;
  QByteArray out_;
  std::vector<qsizetype> offsets_;  // by object number - 1
};

}  // namespace

QByteArray statementPdfBytes(const StatementDocument& d) {
  theme::loadFonts();  // registered before any worker draws
  PicturePdf pdf(d.title, d.pages.size());
  // Each page is drawn and encoded on a worker; a few pages run ahead of the one written next,
  // so only those few pictures are held at a time.
  QThreadPool pool;
  pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
  const size_t ahead = size_t(pool.maxThreadCount()) * 2;
  std::deque<QFuture<PagePicture>> inFlight;
  size_t next = 0;
  for (size_t page = 0; page < d.pages.size(); ++page) {
    while (next < d.pages.size() && inFlight.size() < ahead) {
      inFlight.push_back(QtConcurrent::run(&pool, [&d, next] {
        // One picture per worker, drawn over for each of its pages: a fresh one costs more in
        // page faults than the drawing.
        thread_local QImage image = blankPage();
        paintStatementPage(image, d, next);
        return encodePage(image);
      }));
      ++next;
    }
    const PagePicture picture = inFlight.front().result();
    inFlight.pop_front();
    pdf.addPage(picture);
  }
  return pdf.finish();
}

QCoro::Task<QByteArray> buildStatementPdf(const AppLocalizations& messages, const LedgerState& ledger,
                                          const BusinessInfo& business, const Party& party,
                                          std::optional<DateRange> range, const PartyStatement& statement) {
  auto doc = std::make_shared<const StatementDocument>(statementDocument(messages, ledger, business, party, range, statement));
  auto write = [doc] { return statementPdfBytes(*doc); };
  QCoro::Task<QByteArray> writing = offThread(std::move(write));
  QByteArray bytes = co_await std::move(writing);
  co_return bytes;
}

}  // namespace kestrava
