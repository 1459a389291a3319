/*
 * Turns trades and bills into row records, serves them through a list model, and measures and
 * paints them. The tile functions fill a RowData; RowModel holds these ready made, or makes each
 * one through a function when it is first read. RowDelegate takes a row's height from its line
 * count alone and calls for the record when it paints. So the counts given with lazy rows must
 * equal the subtitle lines their maker produces, or texts and heights part. ListView adds room at
 * its end so that floating buttons needn't cover the last row.
 */
#include "ui/screens/trades_rows.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

#include "domain/day_book.h"
#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "logic/ledger_state.h"
#include "ui/app_window.h"
#include "ui/controls/widget_format.h"
#include "ui/icons.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/theme.h"

namespace kestrava::trades {

namespace {
const QString kDot = QString::fromUtf8(" · ");

bool isPicked(const std::vector<std::string>* selection, const std::string& billId) {
  return selection && std::find(selection->begin(), selection->end(), billId) != selection->end();
}

QString partyName(const AppLocalizations& t, const LedgerState& s, const std::optional<std::string>& id) {
  const Party* p = id ? s.party(id) : nullptr;
  return p ? QString::fromStdString(p->name) : t.walkIn();
}

QString itemTitle(const QWidget* w, const LedgerState& s, const std::string& id) {
  const Item* i = s.item(id);
  return i ? itemName(w, *i) : QStringLiteral("?");
}

QString rateText(const QWidget* w, const Trade& line) {
  return format::lineWeight(fmtOf(w), line) + kDot + format::money(line.rate) + QStringLiteral("/") +
         l10nOf(w).kgUnit();
}

QString paidText(const QWidget* w, const LedgerState& s, const Bill& bill) {
  return paidNowText(w, s.paidWith(bill.id), [&s](const std::string& id) { return s.account(id); });
}
}  // namespace

// No value rather than an empty string, so callers add no blank subtitle line.
std::optional<QString> timeAndNote(const format::FormatContext& ctx, const Bill& bill) {
  QStringList parts;
  if (const auto at = entryTime(bill.date, bill.createdAt)) parts << format::fmtTime(ctx, *at);
  if (!bill.note.empty()) parts << QString::fromStdString(bill.note);
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(kDot);
}

// The sign picks the wording and the amount is shown without it: -500 becomes money(500) worded as
// extra. Zero gives an empty text, which takes no room in the row.
QString pendingText(const AppLocalizations& t, int64_t pending) {
  if (pending > 0) return t.pendingSpaced(format::money(pending));
  if (pending < 0) return t.extraSpaced(format::money(-pending));
  return QString();
}

std::optional<RowData> tradeTile(const QWidget* w, const LedgerState& s, const Trade& line, const TileOptions& o) {
  const Bill* bill = s.bill(line.billId);
  if (!bill) return std::nullopt;
  return tradeTile(w, s, *bill, line, o);
}

// Subtitles go in a set order: weight and rate, then party with date or time and note, then the
// bill's own facts, then the balance. Line counts given ahead for such rows have to follow the
// same conditions.
RowData tradeTile(const QWidget* w, const LedgerState& s, const Bill& billRow, const Trade& line,
                  const TileOptions& o) {
  const Bill* bill = &billRow;
  const AppLocalizations& t = l10nOf(w);
  const auto ctx = fmtOf(w);
  const auto& lines = s.linesOf(bill->id);
  // Round-off, payment and pending belong to the whole bill, so they stand under its last line: of
  // three lines just the third shows them.
  const bool last = !lines.empty() && lines.back()->id == line.id;
  const bool sale = bill->kind == TradeKind::sale;
  RowData r;
  r.kind = RowData::line;
  r.billId = bill->id;
  r.lineId = line.id;
  r.title = itemTitle(w, s, line.itemId);
  r.subtitle << rateText(w, line);
  QStringList second;
  if (o.showParty) second << partyName(t, s, bill->partyId);
  if (o.showTime) {
    if (const auto tn = timeAndNote(ctx, *bill)) second << *tn;
  } else {
    second << format::fmtDate(ctx, bill->date);
    if (!bill->note.empty()) second << QString::fromStdString(bill->note);
  }
  if (!second.isEmpty()) r.subtitle << second.join(kDot);
  if (last) {
    if (bill->roundOff != 0) r.subtitle << t.roundOffLine(format::signedMoney(bill->roundOff));
    const QString paid = paidText(w, s, *bill);
    if (!paid.isEmpty()) r.subtitle << paid;
    r.trailing2 = pendingText(t, s.billPending(bill->id));
  }
  if (o.balance) r.subtitle << t.balanceOf(format::money(*o.balance));
  r.trailing = format::money(lineAmount(line, bill->lineRounding));
  r.trailingColour = sale ? theme::green : theme::amber;
  // A selection that is present but empty still turns the icons into unpicked marks. Picking goes
  // by bill, so the lines of one bill change together.
  if (o.selection) {
    const bool p = isPicked(o.selection, bill->id);
    r.glyph = p ? picked : unpicked;
    r.glyphColour = p ? theme::ink : theme::muted;
  } else {
    r.glyph = sale ? outgoing : incoming;
    r.glyphColour = sale ? theme::green : theme::amber;
  }
  return r;
}

RowData billTile(const QWidget* w, const LedgerState& s, const Bill& bill, const std::vector<std::string>* selection,
                 bool expanded) {
  const AppLocalizations& t = l10nOf(w);
  const auto ctx = fmtOf(w);
  RowData r;
  r.kind = RowData::bill;
  r.billId = bill.id;
  r.title = partyName(t, s, bill.partyId);
  QStringList items;
  for (const Trade* l : s.linesOf(bill.id))
    items << itemTitle(w, s, l->itemId) + QLatin1Char(' ') + format::qty(netKg(*l)) + QLatin1Char(' ') + t.kgUnit();
  QString joined = items.join(QStringLiteral(", "));
  r.subtitle << joined;
  if (const auto tn = timeAndNote(ctx, bill)) r.subtitle << *tn;
  if (expanded) {
    // Each line's amount stands whole at the right; its name and rate take the room left.
    r.subtitleEnd = QStringList(r.subtitle.size(), QString());
    for (const Trade* l : s.linesOf(bill.id)) {
      r.subtitle << itemTitle(w, s, l->itemId) + QStringLiteral(": ") + rateText(w, *l);
      r.subtitleEnd << format::money(lineAmount(*l, bill.lineRounding));
    }
    if (bill.roundOff != 0) r.subtitle << t.roundOffLine(format::signedMoney(bill.roundOff));
    const QString paid = paidText(w, s, bill);
    if (!paid.isEmpty()) r.subtitle << paid;
  }
  r.trailing = format::money(s.billTotal(bill.id));
  r.trailingColour = theme::amber;
  r.trailing2 = pendingText(t, s.billPending(bill.id));
  r.expandable = true;
  r.expanded = expanded;
  if (selection) {
    const bool p = isPicked(selection, bill.id);
    r.glyph = p ? picked : unpicked;
    r.glyphColour = p ? theme::ink : theme::muted;
  } else {
    r.glyph = incoming;
    r.glyphColour = theme::amber;
  }
  return r;
}

// A list has no children, so a valid parent has none. Whether make_ is set decides which store is
// the live one.
int RowModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(make_ ? lines_.size() : rows_.size());
}

// Makes a lazy row on first read and keeps it. Its record has a place of its own on the heap, so
// the reference survives appended rows but not a refresh or a reset. A number out of range,
// negative ones included, throws.
const RowData& RowModel::at(int i) const {
  const auto n = static_cast<size_t>(i);
  if (!make_) return rows_.at(n);
  std::unique_ptr<RowData>& slot = made_.at(n);
  if (!slot) slot = std::make_unique<RowData>(make_(n));
  return *slot;
}

// A row already made answers with its real lines; one not yet made answers with the count given in
// advance.
int RowModel::linesAt(int i) const {
  const auto n = static_cast<size_t>(i);
  if (make_)
    return made_.at(n) ? (made_[n]->kind == RowData::header ? kHeaderLines : int(made_[n]->subtitle.size()))
                       : lines_.at(n);
  const RowData& r = rows_.at(n);
  return r.kind == RowData::header ? kHeaderLines : static_cast<int>(r.subtitle.size());
}

std::vector<RowData> RowModel::rows() const {
  if (!make_) return rows_;
  std::vector<RowData> out;
  out.reserve(lines_.size());
  for (int i = 0; i < rowCount(); ++i) out.push_back(at(i));
  return out;
}

QVariant RowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const RowData& r = at(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return r.title;
    // The whole texts, for a row painted with "…".
    case Qt::ToolTipRole: {
      QStringList lines{r.title};
      for (int i = 0; i < r.subtitle.size(); ++i)
        lines << (i < r.subtitleEnd.size() && !r.subtitleEnd[i].isEmpty()
                      ? r.subtitle[i] + QStringLiteral("  ") + r.subtitleEnd[i]
                      : r.subtitle[i]);
      return lines.join(QLatin1Char('\n'));
    }
    case kindRole:
      return static_cast<int>(r.kind);
    case keyRole:
      return r.key;
    case billRole:
      return QString::fromStdString(r.billId);
    case lineRole:
      return QString::fromStdString(r.lineId);
    default:
      return {};
  }
}

void RowModel::setRows(std::vector<RowData> rows) {
  // Equal rows skip the reset, which would cost the view its current row and selection. Coming
  // from lazy rows the reset always runs.
  if (!make_ && rows == rows_) return;
  beginResetModel();
  make_ = nullptr;
  lines_.clear();
  made_.clear();
  rows_ = std::move(rows);
  endResetModel();
}

// The row and line counts stay, so the new maker has to fit the rows already there. The old
// records go before the signal, because a view may read the rows while it handles it; references
// from at() end here.
void RowModel::refreshLazyRows(Maker make) {
  make_ = std::move(make);
  for (auto& m : made_) m.reset();
  if (!lines_.empty()) emit dataChanged(index(0), index(static_cast<int>(lines_.size()) - 1));
}

void RowModel::setLazyRows(std::vector<int> lines, Maker make) {
  beginResetModel();
  rows_.clear();
  made_.clear();
  made_.resize(lines.size());
  lines_ = std::move(lines);
  make_ = std::move(make);
  endResetModel();
}

void RowModel::appendLazyRows(std::vector<int> lines) {
  if (lines.empty() || !make_) return;
  // With 50 rows and 20 more, the inserted range is 50 to 69. The maker set earlier is asked for
  // these new numbers as well, so it must know them by now. Records already made are kept.
  const int first = static_cast<int>(lines_.size());
  beginInsertRows({}, first, first + static_cast<int>(lines.size()) - 1);
  lines_.insert(lines_.end(), lines.begin(), lines.end());
  made_.resize(lines_.size());
  endInsertRows();
}

// The rank counts the rows of the same bill directly above, stopping at a header: the third row of
// a bill gets nth 2. A row without a bill keeps 0. In a lazy list the rows walked over are made.
KeptRow keptRowAt(const RowModel& model, int row) {
  const RowData& r = model.at(row);
  KeptRow k{r.billId, r.kind == RowData::payment ? r.paymentId : r.lineId, 0};
  if (k.billId.empty()) return k;
  for (int i = row - 1; i >= 0 && model.at(i).kind != RowData::header && model.at(i).billId == k.billId; --i) ++k.nth;
  return k;
}

namespace {

// Tells a button by its `kind` property; callers may cast to QWidget because other objects are
// refused first.
bool isFloatingButton(const QObject* o) {
  if (!o->isWidgetType()) return false;
  const QByteArray kind = o->property("kind").toByteArray();
  return kind == "fab" || kind == "fabLight";
}

}  // namespace

std::vector<QWidget*> ListView::floatingButtons() const {
  // Placed by hand as children of a page around the list, or of a holder of their own there.
  std::vector<QWidget*> out;
  const QWidget* on = this;
  // Climbs from the list to its window and looks two levels down at each ancestor, past the branch
  // it came from, so no button is found twice.
  for (const QWidget* page = parentWidget(); page; on = page, page = page->parentWidget()) {
    for (QObject* c : page->children()) {
      if (c == on || !c->isWidgetType()) continue;
      if (isFloatingButton(c))
        out.push_back(static_cast<QWidget*>(c));
      else
        for (QObject* g : c->children())
          if (isFloatingButton(g)) out.push_back(static_cast<QWidget*>(g));
    }
    if (page->isWindow()) break;
  }
  return out;
}

int ListView::endRoom() const {
  constexpr int kGap = 8;
  int room = endSpace_;
  const QWidget* w = window();
  const QRect view(viewport()->mapTo(w, QPoint(0, 0)), viewport()->size());
  for (const QWidget* b : floatingButtons()) {
    if (!b->isVisible()) continue;
    const QRect r(b->mapTo(w, QPoint(0, 0)), b->size());
    if (r.right() < view.left() || r.left() > view.right() || r.top() > view.bottom()) continue;
    // With the view's bottom at 599 and a button's top at 530 the room is 599 + 1 - 530 + 8 = 78.
    // endSpace_ is the least it can be.
    room = std::max(room, view.bottom() + 1 - r.top() + kGap);
  }
  return room;
}

void ListView::updateGeometries() {
  QListView::updateGeometries();
  // The buttons move, come and go with the page around the list: the room follows them.
  for (QWidget* b : floatingButtons())
    if (watched_.insert(b).second) {
      // The insert succeeds once per button, so a repeat of this layout doesn't connect again.
      // Erasing on destruction lets a new button at the same address be watched too.
      b->installEventFilter(this);
      connect(b, &QObject::destroyed, this, [this, b] { watched_.erase(b); });
    }
  const int over = contentsSize().height() + endRoom() - viewport()->height();
  // The bar's policy is set here, not left to the range: a bar that came and went with the room
  // added to the range would lay the list out again without end.
  const Qt::ScrollBarPolicy policy = over > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  // Set just on a change, as setting it can lay the list out and lead back here.
  if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
  // Comes last to replace the range the base class worked out without the end room.
  verticalScrollBar()->setRange(0, std::max(0, over));
}

bool ListView::eventFilter(QObject* o, QEvent* e) {
  if (watched_.count(o)) {
    switch (e->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        updateGeometries();
        break;
      default:
        break;
    }
  }
  return QListView::eventFilter(o, e);
}

namespace {
constexpr int kPad = 16;
constexpr int kIcon = 44;

QFont styled(theme::TextStyle st) { return theme::font(st); }
}  // namespace

// Works out the rectangles and fitted texts of a row without painting. Title and subtitles begin
// 16 + 44 + 14 = 74 from the row's left edge, past the icon.
std::vector<RowDelegate::Piece> RowDelegate::pieces(const RowData& r, const QRect& rect) {
  std::vector<Piece> out;
  const QFontMetrics tfm(styled(theme::TextStyle::titleSmall)), sfm(styled(theme::TextStyle::bodySmall));
  const int left = rect.left() + kPad + kIcon + 14;
  // The trailing block at the top right, beside the title and the first subtitle line.
  const int right = rect.right() - kPad - (r.expandable ? 28 : 0);
  // Both trailing lines share the wider one's width, so title and subtitle keep clear of either.
  const int trailW = std::max(tfm.horizontalAdvance(r.trailing), sfm.horizontalAdvance(r.trailing2));
  int y = rect.top() + 12;
  out.push_back({Piece::trailing, r.trailing, QRect(right - trailW, y, trailW, tfm.height())});
  const int blockBottom = y + tfm.height() + (r.trailing2.isEmpty() ? 0 : sfm.height());
  if (!r.trailing2.isEmpty())
    out.push_back({Piece::trailing2, r.trailing2, QRect(right - trailW, y + tfm.height(), trailW, sfm.height())});
  const int besideBlock = right - trailW - 12 - left;
  out.push_back(
      {Piece::title, tfm.elidedText(r.title, Qt::ElideRight, besideBlock), QRect(left, y, besideBlock, tfm.height())});
  y += tfm.height();
  // With a second trailing line the first subtitle is still beside the block and the next has the
  // full width; without one the first already starts at blockBottom.
  for (int i = 0; i < r.subtitle.size(); ++i) {
    // Below the trailing block a line has the row's whole width.
    int end = y >= blockBottom ? rect.right() - kPad : right - trailW - 12;
    const QString tail = i < r.subtitleEnd.size() ? r.subtitleEnd[i] : QString();
    if (!tail.isEmpty()) {
      // The end text is measured first and never shortened; the subtitle gives way, down to a
      // width of 0.
      const int tw = sfm.horizontalAdvance(tail);
      out.push_back({Piece::subtitleEnd, tail, QRect(end - tw, y, tw, sfm.height())});
      end -= tw + 12;
    }
    const int w = std::max(0, end - left);
    out.push_back({Piece::subtitle, sfm.elidedText(r.subtitle[i], Qt::ElideRight, w), QRect(left, y, w, sfm.height())});
    y += sfm.height();
  }
  return out;
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  // Called for every row when the list is laid out: no row is built here.
  const auto* model = qobject_cast<const RowModel*>(index.model());
  const int lines = model->linesAt(index.row());
  // No width of its own: a list row is as wide as the list's viewport, whatever width the list
  // had when the rows were first laid out (a wider one left a sideways scroll bar behind).
  if (lines == RowModel::kHeaderLines) return QSize(0, 36);
  // Measured at the first use and kept, since the list asks for the height of all its rows.
  if (titleHeight_ < 0) {
    titleHeight_ = QFontMetrics(styled(theme::TextStyle::titleSmall)).height();
    subHeight_ = QFontMetrics(styled(theme::TextStyle::bodySmall)).height();
  }
  // 24 is 12 above, where pieces starts, and 12 below. A title of 20 and one subtitle of 16 give
  // 60, raised to 44 + 20 = 64 for the icon; two subtitles give 76.
  const int h = titleHeight_ + subHeight_ * lines + 24;
  return QSize(0, std::max(h, kIcon + 20));
}

void RowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const RowModel*>(index.model());
  const RowData& r = model->at(index.row());
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect rect = option.rect;
  p->fillRect(rect, theme::surface);
  if (option.state & QStyle::State_HasFocus) p->fillRect(rect, theme::fill);
  if (r.kind == RowData::header) {
    p->setFont(styled(theme::TextStyle::labelLarge));
    p->setPen(theme::muted);
    p->drawText(rect.adjusted(kPad, 0, -kPad, 0), Qt::AlignLeft | Qt::AlignVCenter, r.title);
    p->restore();
    return;
  }
  // Round icon.
  const QRect icon(rect.left() + kPad, rect.top() + 10, kIcon, kIcon);
  QColor bg = r.glyphColour;
  bg.setAlpha(28);
  p->setPen(Qt::NoPen);
  p->setBrush(bg);
  p->drawEllipse(icon);
  // A letter wins over a glyph; with neither, just the disc is drawn.
  if (!r.letter.isEmpty()) {
    p->setFont(theme::font(theme::TextStyle::titleMedium));
    p->setPen(r.glyphColour);
    p->drawText(icon, Qt::AlignCenter, r.letter);
  } else if (r.glyph) {
    QFont f(icons::fontFamily());
    f.setPixelSize(22);
    p->setFont(f);
    p->setPen(r.glyphColour);
    p->drawText(icon, Qt::AlignCenter, QString(QChar(r.glyph)));
  }
  const QFont tf = styled(theme::TextStyle::titleSmall);
  const QFont sf = styled(theme::TextStyle::bodySmall);
  for (const Piece& piece : pieces(r, rect)) {
    switch (piece.part) {
      case Piece::title:
        p->setFont(tf);
        p->setPen(theme::ink);
        break;
      case Piece::trailing:
        p->setFont(tf);
        p->setPen(r.trailingColour.isValid() ? r.trailingColour : theme::ink);
        break;
      case Piece::subtitleEnd:
        p->setFont(sf);
        p->setPen(r.trailingColour.isValid() ? r.trailingColour : theme::ink);
        break;
      default:
        p->setFont(sf);
        p->setPen(theme::muted);
    }
    const Qt::Alignment a =
        piece.part == Piece::title || piece.part == Piece::subtitle ? Qt::AlignLeft : Qt::AlignRight;
    p->drawText(piece.rect, int(a), piece.text);
  }
  if (r.expandable) {
    QFont f(icons::fontFamily());
    f.setPixelSize(22);
    p->setFont(f);
    p->setPen(theme::muted);
    // The 24 wide arrow fits the 28 that pieces keeps free at the right of an expandable row.
    p->drawText(QRect(rect.right() - kPad - 24, rect.top() + 12, 24, 24), Qt::AlignCenter,
                QString(QChar(r.expanded ? expandLess : expandMore)));
  }
  const int left = icon.right() + 14;
  p->setPen(theme::outline);
  p->drawLine(rect.left() + left - rect.left(), rect.bottom(), rect.right(), rect.bottom());
  p->restore();
}

}  // namespace kestrava::trades
