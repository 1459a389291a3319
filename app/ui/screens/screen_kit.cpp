/*
 * Runs screen actions as logged coroutines, draws long lists of entries from a lazy row model, and
 * keeps a page's content in step with the state it watches. A list asks its model for texts as
 * rows are painted; the model words a row once and keeps it until the next reset or refresh. A
 * page funnels state, language and size changes through scheduleRebuild, which marks a hidden page
 * stale or queues one zero-delay pass. That pass updates in place if the subclass can, else
 * replaces the content widget, carrying over scroll position and focus.
 */
#include "ui/screens/screen_kit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <system_error>

#include <qcoro/qcorotask.h>

#include "logic/ledger_cubit.h"
#include "logic/state_holder.h"
#include "ui/book_generation.h"
#include "ui/controls/long_press.h"
#include "ui/forms/form_rules.h"
#include "ui/icons.h"
#include "ui/tab_order.h"
#include "ui/theme.h"
#include "ui/ui_log.h"

namespace kestrava::screens {

// Takes the action by value, so a lambda's captures live in this coroutine's frame until the
// awaited task ends. Awaiting inside the try is what brings a failure after a suspension here too.
static QCoro::Task<> guarded(std::function<QCoro::Task<>()> action) {
  try {
    co_await action();
  } catch (const std::exception& e) {
    qCWarning(lcUi) << "screen action failed:" << e.what();
  } catch (...) {
    qCWarning(lcUi) << "screen action failed";
  }
}

void launch(QObject* context, std::function<QCoro::Task<>()> action) {
  QCoro::connect(guarded(std::move(action)), context, [] {});
}

DateTime nowStamp() { return forms::toDateTime(forms::now()); }

QString accountText(const AppLocalizations& t, const LedgerState& L, const std::string& id) {
  const Account* a = L.account(id);
  return a ? forms::accountLabel(t, *a) : QStringLiteral("?");
}

// The label has no parent, so the caller must put it in a layout or delete it. The style is cast
// unchecked and must be a value of theme::TextStyle.
QLabel* textLabel(const QString& text, int style, const QColor& colour, const QString& key) {
  auto* l = new QLabel(text);
  theme::apply(l, static_cast<theme::TextStyle>(style), colour);
  if (!key.isEmpty()) l->setObjectName(key);
  return l;
}

// Calls rowAt for no row yet; it is kept and called later, so whatever it captures must stay valid
// until the next reset.
void EntryListModel::reset(int count, std::function<EntryRowText(int)> rowAt) {
  beginResetModel();
  count_ = count;
  rowAt_ = std::move(rowAt);
  cache_.assign(size_t(count), std::nullopt);
  endResetModel();
}

// Going from 3 rows to 5 inserts rows 3 to 4, and from 5 to 3 removes rows 3 to 4. The cache is
// emptied first, so a view that asks during the signals is not given old wording, and the count
// changes between the begin and end calls, as Qt requires.
void EntryListModel::refresh(int count) {
  cache_.assign(cache_.size(), std::nullopt);
  if (count > count_) {
    beginInsertRows(QModelIndex(), count_, count - 1);
    count_ = count;
    cache_.resize(size_t(count));
    endInsertRows();
  } else if (count < count_) {
    beginRemoveRows(QModelIndex(), count, count_ - 1);
    count_ = count;
    cache_.resize(size_t(count));
    endRemoveRows();
  }
  // Tells views to ask again for the rows that stayed. An empty list has no last row to name, so
  // it is left out.
  if (count_ > 0) emit dataChanged(index(0), index(count_ - 1));
}

int EntryListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count_; }

// The row must be within the count, as only data() checks it. The reference points into the cache
// and is good only until the next reset or refresh.
const EntryRowText& EntryListModel::text(int row) const {
  auto& slot = cache_[size_t(row)];
  if (!slot) slot = rowAt_(row);
  return *slot;
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count_) return {};
  const EntryRowText& r = text(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return r.title;
    case keyRole:
      return r.key;
    case codeRole:
      return r.code;
    case subtitleRole:
      return r.subtitle;
    // The whole texts, for a row painted with "…".
    case Qt::ToolTipRole:
      return r.subtitle.isEmpty() ? r.title : r.title + QLatin1Char('\n') + r.subtitle;
    case trailingRole:
      return r.trailing;
    case trailingColourRole:
      // An invalid colour goes out as an empty variant, which the delegate reads as "use the ink
      // colour".
      return r.trailingColour.isValid() ? QVariant(r.trailingColour) : QVariant();
    default:
      return {};
  }
}

EntryDelegate::EntryDelegate(char16_t glyph, QColor iconColour, QObject* parent)
    : QStyledItemDelegate(parent), glyph_(glyph), iconColour_(iconColour) {}

// The height must stay the same for each row: the list turns on uniform item sizes and fitRows
// multiplies by this constant.
QSize EntryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, kRowHeight}; }

// Lays the row out from both ends: the badge fixes the left edge of the texts, the trailing amount
// is measured in full on the right, and title and subtitle are shortened to what lies between.
void EntryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect r = option.rect.adjusted(4, 0, -4, 0);
  if (option.state & (QStyle::State_HasFocus | QStyle::State_MouseOver)) p->fillRect(option.rect, theme::fill);
  const QRect badge(r.left(), r.center().y() - 18, 36, 36);
  p->setPen(Qt::NoPen);
  QColor tint = iconColour_;
  tint.setAlpha(30);
  p->setBrush(tint);
  p->drawEllipse(badge);
  // The 36 pixel badge less 8 on each side leaves 20, the size the icon is asked for.
  p->drawPixmap(badge.adjusted(8, 8, -8, -8), icons::pixmap(glyph_, iconColour_, 20));
  const QFont titleF = theme::font(theme::TextStyle::titleSmall);
  const QFont smallF = theme::font(theme::TextStyle::bodySmall);
  const QFontMetrics tm(titleF), sm(smallF);
  const QString trailing = index.data(EntryListModel::trailingRole).toString();
  const int trailingW = tm.horizontalAdvance(trailing) + 8;
  const int left = badge.right() + 12;
  const int textW = std::max(10, r.right() - trailingW - left - 8);
  // Centres the two lines and the 2 pixel gap between them as one block: with line heights of 20
  // and 16 in a row of 60, the top is (60 - 20 - 16 - 2) / 2 = 11 pixels down.
  const int top = r.top() + (r.height() - tm.height() - sm.height() - 2) / 2;
  // Title, then the code tag when there is room.
  p->setFont(titleF);
  p->setPen(theme::ink);
  const QString code = index.data(EntryListModel::codeRole).toString();
  // A code 30 pixels wide sets aside 44 and gets a tag of 38, which is 4 pixels of padding on each
  // side.
  const int codeW = code.isEmpty() ? 0 : sm.horizontalAdvance(code) + 14;
  // Shortened before the tag is placed, because the tag's left edge is measured from the end of
  // the title as drawn.
  const QString title = tm.elidedText(index.data().toString(), Qt::ElideRight, std::max(10, textW - codeW));
  p->drawText(QRect(left, top, textW, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
  if (!code.isEmpty()) {
    const QRect tag(left + tm.horizontalAdvance(title) + 8, top + (tm.height() - sm.height() - 4) / 2, codeW - 6,
                    sm.height() + 4);
    p->setPen(Qt::NoPen);
    p->setBrush(theme::fill);
    p->drawRoundedRect(tag, 4, 4);
    p->setFont(smallF);
    p->setPen(theme::ink);
    p->drawText(tag, Qt::AlignCenter, code);
  }
  p->setFont(smallF);
  p->setPen(theme::muted);
  p->drawText(QRect(left, top + tm.height() + 2, textW, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
              sm.elidedText(index.data(EntryListModel::subtitleRole).toString(), Qt::ElideRight, textW));
  const QVariant colour = index.data(EntryListModel::trailingColourRole);
  p->setFont(titleF);
  p->setPen(colour.isValid() ? colour.value<QColor>() : theme::ink);
  p->drawText(QRect(r.right() - trailingW, r.top(), trailingW, r.height()), Qt::AlignRight | Qt::AlignVCenter,
              trailing);
  p->restore();
}

EntryList::EntryList(EntryListModel* model, char16_t glyph, QColor iconColour, bool fill, QWidget* parent)
    : QListView(parent), fill_(fill) {
  setModel(model);
  setItemDelegate(new EntryDelegate(glyph, iconColour, this));
  setFrameShape(QFrame::NoFrame);
  setUniformItemSizes(true);
  setMouseTracking(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  if (fill)
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  else
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The signals below report only later changes, so the rows already in the model are measured
  // here.
  fitRows();
  connect(model, &QAbstractItemModel::rowsInserted, this, &EntryList::fitRows);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &EntryList::fitRows);
  connect(model, &QAbstractItemModel::modelReset, this, &EntryList::fitRows);
  // Mouse events of an item view arrive at its viewport, so the filter sits there and not on the
  // view.
  viewport()->installEventFilter(this);
  auto* lp = new LongPress(viewport());
  connect(lp, &LongPress::longPressed, this, [this] {
    const QModelIndex i = indexAt(pressAt_);
    // Set even when no row was under the press, so that the release that follows is not taken for
    // a tap.
    held_ = true;
    if (i.isValid()) emit longPressed(i.row());
  });
}

// Three rows need 3 * 60 + 2 = 182 pixels: in fill mode the list may then be 62 to 182 high,
// otherwise exactly 182. With no rows the limits shrink to 2.
void EntryList::fitRows() {
  const int rowsHeight = model()->rowCount() * EntryDelegate::kRowHeight + 2;
  if (fill_) {
    setMaximumHeight(rowsHeight);
    // Small, so that the cards beside it keep their shares of a short window, yet one row
    // always shows whole: a card with a single row never scrolls.
    setMinimumHeight(std::min(rowsHeight, EntryDelegate::kRowHeight + 2));
  } else {
    setFixedHeight(rowsHeight);
  }
}

bool EntryList::eventFilter(QObject* o, QEvent* e) {
  if (o == viewport()) {
    if (e->type() == QEvent::MouseButtonPress) {
      pressAt_ = static_cast<QMouseEvent*>(e)->position().toPoint();
      held_ = false;
    } else if (e->type() == QEvent::MouseButtonRelease) {
      const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
      const QModelIndex i = indexAt(at);
      // A tap is a press and release on the same row with no long press between; a drag that ends
      // on another row reports nothing.
      if (!held_ && i.isValid() && i == indexAt(pressAt_)) emit tapped(i.row());
    }
  }
  return QListView::eventFilter(o, e);
}

void EntryList::keyPressEvent(QKeyEvent* e) {
  const QModelIndex i = currentIndex();
  if (i.isValid()) {
    // These keys stop here when there is a current row, so QListView does not act on them as well;
    // without one they go on to it.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return emit tapped(i.row());
    if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Menu) return emit longPressed(i.row());
  }
  QListView::keyPressEvent(e);
}

// Only the frame is made here. build() is a subclass's virtual and can't be reached from this
// constructor, so the content waits for the first show or a rebuildNow().
RebuildingPage::RebuildingPage(BookGeneration& gen, bool scrolls, QWidget* parent) : QWidget(parent), gen_(gen) {
  setAttribute(Qt::WA_StyledBackground);
  setProperty("page", true);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (scrolls) {
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("screenScroll"));
    // A container, drawn with no ring: Tab goes to the page's controls, which scroll into view.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->installEventFilter(this);
    col->addWidget(scroll_);
  }
}

int RebuildingPage::availableWidth() const { return scroll_ ? scroll_->viewport()->width() : width(); }

void RebuildingPage::watch(StateHolderBase& holder) {
  connect(&holder, &StateHolderBase::changed, this, &RebuildingPage::scheduleRebuild);
}

// Keeps a plain pointer, so the ledger must outlive the page's use of it; a second call replaces
// the ledger that scheduleRebuild asks.
void RebuildingPage::watchReports(LedgerCubit& ledger) {
  reportsOf_ = &ledger;
  connect(&ledger, &LedgerCubit::reportsChanged, this, &RebuildingPage::scheduleRebuild);
}

void RebuildingPage::scheduleRebuild() {
  // Holds back requests from every source, not just the ledger; reportsChanged, connected in
  // watchReports, calls here again.
  if (reportsOf_ && reportsOf_->reportsComing()) return;
  // A hidden page (another tab) builds when it is shown, not on every change of the book.
  if (!isVisible()) {
    stale_ = true;
    letGoOfStaleSnapshots();
    return;
  }
  // Several holders changing in one turn of the event loop share the one timer already queued, and
  // so one update.
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    // A direct rebuildNow() or a show may have done the work since the timer was queued; the
    // cleared flag says so.
    if (!scheduled_) return;
    if (isVisible()) {
      bringUpToDate();
    } else {
      scheduled_ = false;
      stale_ = true;
      letGoOfStaleSnapshots();
    }
  });
}

// Pass the snapshot with std::move: a copy left with the caller would still be a handle to it, and
// the last one to go would then be the caller's.
void RebuildingPage::letGo(LedgerState old) { letGo_(std::make_shared<const LedgerState>(std::move(old))); }

void RebuildingPage::bringUpToDate() {
  // refreshInPlace comes last because it is the one test that changes widgets: it must not run on
  // content of another language or arrangement.
  if (built_ && !buildDue_ && arrangementKey() == lastKey_ && refreshInPlace()) {
    scheduled_ = false;
    stale_ = false;
    ++updates_;
    return;
  }
  rebuildNow();
}

void RebuildingPage::rebuildNow() {
  // The flags are cleared before build() runs, so a change that arrives while the content is being
  // made can queue another pass.
  scheduled_ = false;
  stale_ = false;
  built_ = true;
  buildDue_ = false;
  ++builds_;
  lastKey_ = arrangementKey();
  const int scrollPos = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
  // The control with the focus goes with the old content. Left to Qt, the focus would move on to
  // the window's next control, the side navigation; the page holds it while the content is made.
  QWidget* focus = window()->focusWidget();
  const bool hadFocus = content_ && focus && content_->isAncestorOf(focus);
  const QString focusKey = hadFocus ? focus->objectName() : QString();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  auto* fresh = new QWidget;
  fresh->setObjectName(QStringLiteral("screenContent"));
  auto* col = new QVBoxLayout(fresh);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  build(col);
  if (scroll_) {
    fresh->setAutoFillBackground(false);
    // takeWidget hands over ownership and the old content dies at once, so a scrolling page must
    // not be rebuilt from inside a signal of one of its own controls. The timer in scheduleRebuild
    // keeps clear of that.
    delete scroll_->takeWidget();
    scroll_->setWidget(fresh);
    // Shown now, not on a later turn: the first paint has the content, and tests find it at once.
    fresh->show();
    // The bar limits the value to its range, so shorter content ends up at its new end.
    scroll_->verticalScrollBar()->setValue(scrollPos);
  } else {
    if (content_) {
      layout()->removeWidget(content_);
      content_->hide();
      content_->deleteLater();
    }
    layout()->addWidget(fresh);
    fresh->show();
  }
  content_ = fresh;
  // Its namesake in the new content takes the focus back, else the content's first control.
  if (hadFocus && window()->focusWidget() == this) {
    QWidget* back = nullptr;
    if (!focusKey.isEmpty()) {
      for (QWidget* w : fresh->findChildren<QWidget*>(focusKey)) {
        // Visibility is asked relative to the page, so it doesn't depend on the page itself being
        // on screen.
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
          back = w;
          break;
        }
      }
    }
    if (!back) back = layoutStops(fresh).value(0);
    if (back) back->setFocus(Qt::OtherFocusReason);
  }
  // Controls that word themselves (date field, period bar, empty state) were made before they
  // were in the window, so in its default language: they read the window's language now.
  for (QWidget* w : fresh->findChildren<QWidget*>()) {
    // Leaves out children that are windows of their own. The event goes to the content's widgets
    // and not to the page, whose changeEvent would ask for yet another build.
    if (w->window() != window()) continue;
    QEvent e(QEvent::LanguageChange);
    QCoreApplication::sendEvent(w, &e);
  }
}

void RebuildingPage::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) {
    // Outlasts a request that is held back or made while hidden, so whenever the page is next
    // brought up to date it builds and does not refresh in place.
    buildDue_ = true;
    scheduleRebuild();
  }
  QWidget::changeEvent(e);
}

void RebuildingPage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (built_ && arrangementKey() != lastKey_) scheduleRebuild();
}

void RebuildingPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The page may have moved to another window since it was last shown, so the resize filter moves
  // along with it.
  if (window() != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    watchedWindow_->installEventFilter(this);
  }
  // Missing or stale content is put right at once, before the page is painted. A changed
  // arrangement alone waits for the queued pass.
  if (!built_)
    rebuildNow();
  else if (stale_)
    bringUpToDate();
  else if (arrangementKey() != lastKey_)
    scheduleRebuild();
}

bool RebuildingPage::eventFilter(QObject* o, QEvent* e) {
  // A scroll bar that comes or goes changes the width the content has.
  if ((o == watchedWindow_ || (scroll_ && o == scroll_->viewport())) && e->type() == QEvent::Resize && built_ &&
      arrangementKey() != lastKey_)
    scheduleRebuild();
  // The event is only watched, and goes on to the window or viewport it was meant for.
  return QWidget::eventFilter(o, e);
}

}  // namespace kestrava::screens
