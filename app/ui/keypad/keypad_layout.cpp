/*
 * Builds the controls shared by the keypad layouts once and redraws them from the input and the
 * ledger on every change. Taps, swipes and keys call into the input; its changed signal comes back
 * to refresh(), which updates the bars, the lines, the panel and the item grid in that order.
 * Lines, chips and item keys are remade rather than updated, so the focus is parked on the screen
 * beforehand and found again by name afterwards. Work that would replace the control being handled
 * is mostly put off to the next turn of the event loop.
 */
#include "ui/keypad/keypad_layout.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>

#include "domain/ledger_math.h"
#include "domain/market_rates.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/day_clock.h"
#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/amount_text.h"
#include "ui/controls/icon_button.h"
#include "ui/controls/keypad_key.h"
#include "ui/controls/pill_chip.h"
#include "ui/controls/round_icon.h"
#include "ui/controls/round_off_line.h"
#include "ui/controls/widget_format.h"
#include "ui/icons.h"
#include "ui/keypad/fit_label.h"
#include "ui/keypad/keypad_geometry.h"
#include "ui/layout_tools.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/tab_order.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Compares local calendar days, not elapsed time: 23:59 and 00:01 the next morning are two minutes
// apart but on different days.
bool onSameDay(const DateTime& a, const DateTime& b) {
  const DateTime la = a.toLocal(), lb = b.toLocal();
  return la.year() == lb.year() && la.month() == lb.month() && la.day() == lb.day();
}

// The readout row's date and new-sale buttons: flat, pointer only (the keypad's keys take the keyboard).
IconLook readoutButton(int width) {
  return IconLook{.glyphPx = 22, .fixedSize = QSize(width, 40), .autoRaise = true, .focus = Qt::NoFocus};
}

// A name of one word on one line, else its first half of the words over the rest.
QString nameLines(const QString& name) {
  const QStringList w = name.split(QLatin1Char(' '));
  if (w.size() < 2) return name;
  // Rounds up, so the first line gets the odd word: three words give (3 + 1) / 2 = 2 above and one
  // below.
  const int first = (static_cast<int>(w.size()) + 1) / 2;
  return w.mid(0, first).join(QLatin1Char(' ')) + QLatin1Char('\n') + w.mid(first).join(QLatin1Char(' '));
}

// One line of the bill: a tap selects it, a hold opens its form, a drag from its end towards its
// start removes it.
class LineRowFrame : public QFrame {
 public:
  std::function<void()> onTap, onSwipe, onHold;
  // The timer turns a press of 500 ms into a hold. Setting held_ makes the later release do
  // nothing, so a hold does not also select the line, and clearing dragging_ makes further moves
  // count for nothing.
  LineRowFrame() : hold_(new QTimer(this)) {
    hold_->setSingleShot(true);
    hold_->setInterval(500);
    connect(hold_, &QTimer::timeout, this, [this] {
      held_ = true;
      dragging_ = false;
      setContentsMargins(0, 0, 0, 0);
      if (onHold) onHold();
    });
  }

 protected:
  // Enter or Space selects the line, as a tap does.
  void keyPressEvent(QKeyEvent* e) override {
    const bool press = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    // A repeat from a key held down goes to the base class, as does a press with any modifier but
    // the numeric keypad's, so holding Enter selects the line once.
    if (!press || (e->modifiers() & ~Qt::KeypadModifier) || e->isAutoRepeat() || !onTap) {
      QFrame::keyPressEvent(e);
      return;
    }
    // Run after this handler returns, because selecting a line can lead to refreshLines(), which
    // replaces this very row. With the row as context, the call is dropped if the row is deleted
    // first.
    QTimer::singleShot(0, this, onTap);
  }
  void mousePressEvent(QMouseEvent* e) override {
    start_ = e->position().toPoint();
    dragging_ = true;
    held_ = false;
    hold_->start();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!dragging_) return;
    const int dx = e->position().toPoint().x() - start_.x();
    // Eight pixels sideways make the press a drag, which can no longer turn into a hold. The
    // release uses the same limit to tell a tap from a drag.
    if (std::abs(dx) >= 8) hold_->stop();
    // Only movement to the left uncovers the strip: dx = -30 uncovers 30 pixels, while dx = 30
    // gives 0.
    setUncovered(std::max(0, -dx));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    hold_->stop();
    if (!dragging_ || held_) return;
    dragging_ = false;
    setUncovered(0);
    const int dx = e->position().toPoint().x() - start_.x();
    // On a row 300 wide the limit is 100: letting go at dx = -101 removes the line and at -100 it
    // springs back. Between 8 and 100 pixels nothing happens, and under 8 it is a tap.
    if (-dx > removeAt()) {
      if (onSwipe) QTimer::singleShot(0, this, onSwipe);
    } else if (std::abs(dx) < 8 && onTap) {
      QTimer::singleShot(0, this, onTap);
    }
  }
  // The strip the drag uncovers at the end edge: grey, red once letting go would remove the line.
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    if (uncovered_ <= 0) return;
    const bool removes = uncovered_ > removeAt();
    QPainter p(this);
    const QRect strip(width() - uncovered_, 0, uncovered_, height());
    p.fillRect(strip, removes ? theme::error : theme::outline.darker(105));
    // The icon keeps its place near the end edge and the clip reveals it bit by bit. It covers the
    // pixels from 38 to 16 before the edge, so a drag of 20 shows only its last 4.
    p.setClipRect(strip);
    p.drawPixmap(width() - 16 - 22, (height() - 22) / 2,
                 icons::pixmap(icons::remove, removes ? Qt::white : theme::error, 22));
  }

 private:
  int removeAt() const { return width() / 3; }
  void setUncovered(int px) {
    uncovered_ = px;
    // The right margin keeps the row's contents out of the uncovered strip, so they are squeezed
    // to the left rather than painted over.
    setContentsMargins(0, 0, px, 0);
    setProperty("swipeStrip", px <= 0 ? QString() : px > removeAt() ? QStringLiteral("red") : QStringLiteral("grey"));
    update();
  }

  QTimer* hold_;
  QPoint start_;
  int uncovered_ = 0;
  bool dragging_ = false;
  bool held_ = false;
};

}  // namespace

// Makes the shared controls and connects them, but does not fill them: KeypadEntryScreen calls
// refresh() once the whole layout has been constructed and its tab stops are marked. The layout
// holds the input by reference, so the input must outlive it; the screen's destructor deletes the
// layout first for that reason.
KeypadLayout::KeypadLayout(KeypadEntryInput& input, theme::TextStyle totalStyle, bool accountIcon, QWidget* parent)
    : QWidget(parent), input_(input) {
  buildBars();
  buildLines();
  buildReadout();
  buildTotals(totalStyle, accountIcon);
  buildKeys();
  shake_ = new QVariantAnimation(this);
  shake_->setDuration(350);
  shake_->setStartValue(0.0);
  shake_->setEndValue(1.0);
  connect(shake_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double x = v.toDouble();
    // The figure swings three times while the swing fades out. The added 8 keeps the margin from
    // going negative: at x = 1/12 the sine is 1 and the margin is 7 + 8 = 15, at x = 1/4 the sine
    // is -1 and it is -6 + 8 = 2.
    figure_->setContentsMargins(0, 0, static_cast<int>(std::lround(std::sin(x * 6 * M_PI) * 8 * (1 - x))) + 8, 0);
  });
  // The last step leaves a margin of 8, so without this reset the figure would stay shifted after
  // the shake.
  connect(shake_, &QVariantAnimation::finished, this, [this] { figure_->setContentsMargins(0, 0, 0, 0); });
  connect(&input_, &KeypadEntryInput::changed, this, &KeypadLayout::refresh);
  // The end of the undo offer changes only the undo bar, so the lines and the panel are left alone
  // and no row is remade for it.
  connect(&input_, &KeypadEntryInput::undoOfferEnded, this, &KeypadLayout::refreshBars);
  connect(&input_, &KeypadEntryInput::rejected, this, &KeypadLayout::shake);
  connect(&input_.ledger(), &StateHolderBase::changed, this, &KeypadLayout::refresh);
  // A control reached by Tab in the lines or the item pages scrolls into view.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // focusChanged reports every focus move in the application, so moves outside this layout are
    // filtered out here.
    if (now && isAncestorOf(now)) revealInScrollAreas(now);
  });
  // The other-day bar and the missing rates read today's day.
  connect(&input_.day(), &StateHolderBase::changed, this, &KeypadLayout::refresh);
}

void KeypadLayout::buildBars() {
  editBar_ = new QWidget;
  editBar_->setObjectName(QStringLiteral("tabletEditBar"));
  editBar_->setAttribute(Qt::WA_StyledBackground);
  editBar_->setStyleSheet(QStringLiteral("#tabletEditBar { background: #FEF3C7; }"));
  auto* eb = new QHBoxLayout(editBar_);
  eb->setContentsMargins(16, 4, 8, 4);
  auto* editIcon = new QLabel;
  editIcon->setPixmap(icons::icon(icons::edit, theme::amber, 20).pixmap(20, 20));
  eb->addWidget(editIcon);
  editText_ = new FitLabel(0.85);
  eb->addWidget(editText_, 1);
  cancelEdit_ = new QPushButton;
  cancelEdit_->setObjectName(QStringLiteral("cancelEdit"));
  // Here and below, NoFocus holds only until markStops() gives the control its place in the Tab
  // order.
  cancelEdit_->setFocusPolicy(Qt::NoFocus);
  cancelEdit_->setFlat(true);
  connect(cancelEdit_, &QPushButton::clicked, this, [this] { input_.cancelEdit(); });
  eb->addWidget(cancelEdit_);

  farmerRow_ = new QPushButton;
  farmerRow_->setObjectName(QStringLiteral("farmerRow"));
  farmerRow_->setFocusPolicy(Qt::NoFocus);
  farmerRow_->setFlat(true);
  farmerRow_->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
  // A long name is cut with "…" rather than pushing the date and sale buttons out.
  farmerRow_->setSizePolicy(QSizePolicy::Ignored, farmerRow_->sizePolicy().verticalPolicy());
  // The filter sees the row's resizes, on which the name has to be cut to the new width.
  farmerRow_->installEventFilter(this);
  connect(farmerRow_, &QPushButton::clicked, this, [this] { input_.pickFarmer(); });
  dateButton_ = iconButton(icons::calendar, QStringLiteral("entryDate"), readoutButton(40));
  connect(dateButton_, &QToolButton::clicked, this, [this] { input_.pickDate(); });
  newSale_ = iconButton(icons::northEast, QStringLiteral("keypadNewSale"), readoutButton(40));
  connect(newSale_, &QToolButton::clicked, this, [this] { input_.newSale(); });

  hints_ = new QScrollArea;
  hints_->setObjectName(QStringLiteral("rateHints"));
  hints_->setFrameShape(QFrame::NoFrame);
  hints_->setWidgetResizable(true);
  hints_->setFixedHeight(44);
  hints_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  undoBar_ = new QWidget;
  undoBar_->setObjectName(QStringLiteral("undoRemoveBar"));
  undoBar_->setAttribute(Qt::WA_StyledBackground);
  undoBar_->setStyleSheet(
      QStringLiteral("#undoRemoveBar { background: #1A1A1A; border-radius: 12px; } "
                     "#undoRemoveBar QLabel { color: white; } "
                     "#undoRemoveBar QPushButton { color: #93C5FD; background: transparent; "
                     "border: none; font-weight: 600; padding: 6px 8px; }"));
  auto* ub = new QHBoxLayout(undoBar_);
  ub->setContentsMargins(16, 4, 8, 4);
  undoText_ = new QLabel;
  ub->addWidget(undoText_, 1);
  undoButton_ = new QPushButton;
  undoButton_->setObjectName(QStringLiteral("undoRemove"));
  undoButton_->setFocusPolicy(Qt::NoFocus);
  connect(undoButton_, &QPushButton::clicked, this, [this] { input_.undoRemove(); });
  ub->addWidget(undoButton_);
}

void KeypadLayout::buildLines() {
  lines_ = new QScrollArea;
  lines_->setObjectName(QStringLiteral("entryLines"));
  lines_->setFrameShape(QFrame::NoFrame);
  lines_->setWidgetResizable(true);
  lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* linesHost = new QWidget;
  linesHost->setObjectName(QStringLiteral("linesHost"));
  // The filter catches a click on the empty space around the rows, which leaves the open box or
  // line. A row takes its own mouse presses, so a tap on a line does not count as one on the
  // space.
  linesHost->installEventFilter(this);
  linesBox_ = new QVBoxLayout(linesHost);
  linesBox_->setContentsMargins(0, 0, 0, 0);
  linesBox_->setSpacing(0);
  noLines_ = new QLabel;
  noLines_->setObjectName(QStringLiteral("noLines"));
  noLines_->setAlignment(Qt::AlignCenter);
  linesBox_->addWidget(noLines_, 1);
  // Holds the rows at the top once noLines_ is hidden. refreshLines() inserts the rows from index
  // 0, ahead of both the label and this stretch.
  linesBox_->addStretch(1);
  lines_->setWidget(linesHost);
}

void KeypadLayout::buildReadout() {
  displayRow_ = new QWidget;
  displayRow_->setFixedHeight(44);
  displayRow_->installEventFilter(this);
  auto* dr = new QHBoxLayout(displayRow_);
  dr->setContentsMargins(0, 0, 0, 0);
  displayLead_ = new QHBoxLayout;
  dr->addLayout(displayLead_);
  dr->addStretch(1);
  // Long figures shrink their type to fit, as far as 0.4 of it.
  figure_ = new FitLabel(0.4);
  figure_->setObjectName(QStringLiteral("keypadDisplay"));
  figure_->setFont(theme::font(theme::TextStyle::headlineMedium));
  figure_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  figure_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  figure_->installEventFilter(this);
  dr->addWidget(figure_);
  unit_ = new QLabel;
  dr->addWidget(unit_);

  editingRow_ = new QWidget;
  editingRow_->setFixedHeight(44);
  auto* er = new QHBoxLayout(editingRow_);
  er->setContentsMargins(0, 0, 0, 0);
  boxValue_ = new QLabel;
  boxValue_->setObjectName(QStringLiteral("boxReadoutValue"));
  boxValue_->setFont(theme::font(theme::TextStyle::headlineSmall));
  er->addWidget(boxValue_);
  editingTag_ = new FitLabel;
  editingTag_->setObjectName(QStringLiteral("editingTag"));
  theme::apply(editingTag_, theme::TextStyle::labelMedium, theme::muted);
  er->addWidget(editingTag_, 1);
  leaveBox_ = new QPushButton;
  leaveBox_->setObjectName(QStringLiteral("leaveBox"));
  leaveBox_->setFocusPolicy(Qt::NoFocus);
  connect(leaveBox_, &QPushButton::clicked, this, [this] { input_.leaveBox(); });
  er->addWidget(leaveBox_);
}

void KeypadLayout::buildTotals(theme::TextStyle totalStyle, bool accountIcon) {
  // The zeros here and in the total are only starting values; refreshPanel() puts in the draft's
  // figures.
  roundOff_ = new RoundOffLine(0, false);
  total_ = new AmountText(0, theme::green, totalStyle);
  paidChip_ = new PillChip(QString());
  paidChip_->setObjectName(QStringLiteral("paidChip"));
  paidChip_->setFocusPolicy(Qt::NoFocus);
  connect(paidChip_, &QAbstractButton::clicked, this, [this] { input_.cyclePaid(); });
  accountChip_ = new AccountChip(input_.ledger(), input_.d().paidWith, /*hideIcon=*/!accountIcon);
  connect(accountChip_, &AccountChip::clicked, this, [this] { input_.choosePaidWith(); });
  save_ = new QPushButton;
  save_->setObjectName(QStringLiteral("keypadSave"));
  save_->setFocusPolicy(Qt::NoFocus);
  connect(save_, &QPushButton::clicked, this, [this] {
    // A second click while a save is running does nothing, the same guard typeKey() applies to
    // Enter.
    if (!input_.saving()) input_.save();
  });
}

void KeypadLayout::buildKeys() {
  const char* labels[4][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {".", "0", "00"}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      const QString l = QString::fromLatin1(labels[r][c]);
      auto* k = new KeypadKey(l);
      // The label makes each name unique, such as "key7" or "key00". refocus() finds controls by
      // object name, so two focusable controls must not share one.
      k->setObjectName(QStringLiteral("key") + l);
      k->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
      // The whole label goes to the input in one call, so "00" arrives as a single key and not as
      // two zeros.
      connect(k, &QAbstractButton::clicked, this, [this, l] { input_.key(l); });
      digitKeys_.push_back(k);
    }
  }
  backKey_ = new KeypadKey(QString(), false, icons::backspace);
  backKey_->setObjectName(QStringLiteral("keyBackspace"));
  connect(backKey_, &QAbstractButton::clicked, this, [this] { input_.backspace(false); });
  connect(backKey_, &KeypadKey::longPressed, this, [this] { input_.backspace(true); });
  rupee_ = new KeypadKey(QString::fromUtf8("\u20B9"));
  rupee_->setObjectName(QStringLiteral("keyRupee"));
  connect(rupee_, &QAbstractButton::clicked, this, [this] { input_.rupeeKey(); });
  bag_ = new KeypadKey(QString());
  bag_->setObjectName(QStringLiteral("keyBag"));
  connect(bag_, &QAbstractButton::clicked, this, [this] { input_.bagKey(); });
  for (KeypadKey* k : {backKey_, rupee_, bag_}) k->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  grid_ = new QScrollArea;
  grid_->setObjectName(QStringLiteral("itemGrid"));
  grid_->setFrameShape(QFrame::NoFrame);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // refreshGrid() sizes the host itself. If the scroll area resized it to the viewport, a grid of
  // several pages would have nothing left to scroll.
  grid_->setWidgetResizable(false);
  grid_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  grid_->installEventFilter(this);
}

void KeypadLayout::shake() {
  // start() does nothing on a running animation, so it is stopped first and a second rejected key
  // shakes the figure from the beginning again.
  shake_->stop();
  shake_->start();
}

// Handles events of controls that have no signal for them: keys on the figure and the total,
// clicks on the figure and the empty line area, and resizes. Only the handled key presses are
// swallowed; the other events go on to their widget.
bool KeypadLayout::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress && (o == figure_ || o == total_)) {
    auto* k = static_cast<QKeyEvent*>(e);
    const bool press = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space;
    if (press && !(k->modifiers() & ~Qt::KeypadModifier)) {
      if (!k->isAutoRepeat()) {
        if (o == figure_)
          input_.tapFigure();
        else
          input_.toggleRounding();
      }
      // Returning true keeps the key here. Passed on, Enter would travel up to
      // KeypadEntryScreen::keyPressEvent() and save the bill. Repeats are swallowed too, without
      // acting again.
      return true;
    }
  }
  if (e->type() == QEvent::MouseButtonRelease) {
    if (o == figure_)
      input_.tapFigure();
    else if (o == lines_->widget() && (input_.box() || input_.openLine()))
      input_.leaveBox();
  }
  if (o == farmerRow_ && e->type() == QEvent::Resize) fitFarmerRow();
  // Only a change of width matters, as the text of the missing-rates button is wrapped to the
  // row's width. Rebuilding waits for the next turn of the event loop so that the row's contents
  // are not replaced in the middle of its own resize.
  if (o == displayRow_ && e->type() == QEvent::Resize &&
      static_cast<QResizeEvent*>(e)->size().width() != static_cast<QResizeEvent*>(e)->oldSize().width())
    QTimer::singleShot(0, this, [this] {
      if (!input_.live()) return;
      const QString focused = parkFocus();
      refreshPanel();
      refocus(focused);
      orderStopsSoon();
    });
  if (o == grid_ && e->type() == QEvent::Resize) {
    // The filter runs before the scroll area has handled its resize, so its viewport still has the
    // old size. Clearing the key forces a rebuild, and the delay lets refreshGrid() measure the
    // new viewport.
    gridKey_.clear();
    QTimer::singleShot(0, this, &KeypadLayout::refreshGrid);
  }
  return QWidget::eventFilter(o, e);
}

void KeypadLayout::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange && input_.draft()) {
    // Forces the item keys to be made again in the new language, even where the size and the list
    // of items are unchanged.
    gridKey_.clear();
    refresh();
  }
}

// Redraws everything, or nothing when the input is no longer live. The order matters: the focus is
// parked before rows and chips are removed, and sought again only after their replacements exist.
// The tab order comes last because it has to include those replacements.
void KeypadLayout::refresh() {
  if (!input_.live()) return;
  const QString focused = parkFocus();
  refreshBars();
  refreshLines();
  refreshPanel();
  refreshGrid();
  refocus(focused);
  orderStopsSoon();
}

// Gives the lasting controls their Tab focus. It must run after the screen has set all its
// children to NoFocus, which would otherwise undo it. Controls made later by a refresh set their
// own policy, since this runs only once.
void KeypadLayout::markStops() {
  for (QWidget* w :
       std::initializer_list<QWidget*>{cancelEdit_, farmerRow_, dateButton_, newSale_, undoButton_, leaveBox_, figure_,
                                       total_, paidChip_, accountChip_->chip(), save_, backKey_, rupee_, bag_})
    w->setFocusPolicy(Qt::TabFocus);
  for (KeypadKey* k : digitKeys_) k->setFocusPolicy(Qt::TabFocus);
  // These controls survive a refresh, so parkFocus() can leave the focus on them. A control that
  // is remade must not be listed, or the focus would be on it when it is removed.
  fixedStops_ = {cancelEdit_, farmerRow_, dateButton_,          newSale_, undoButton_, leaveBox_, figure_,
                 total_,      paidChip_,  accountChip_->chip(), save_,    backKey_,    rupee_,    bag_};
  for (KeypadKey* k : digitKeys_) fixedStops_ << k;
  // The figure and the total answer a tap; by keyboard, Enter or Space.
  for (QWidget* w : {static_cast<QWidget*>(figure_), static_cast<QWidget*>(total_)}) {
    w->setProperty("focusRing", true);
    // The figure already has this filter from buildReadout(). Installing the same filter again
    // only moves it to the front, so its events are not handled twice.
    w->installEventFilter(this);
  }
}

QString KeypadLayout::focusKey() const {
  const QWidget* f = QApplication::focusWidget();
  if (!f || !isAncestorOf(f)) return {};
  // A line's row is renamed as it is selected; its line stays.
  if (f->property("lineId").isValid())
    return QStringLiteral("line:") + QString::number(f->property("lineId").toLongLong());
  return f->objectName();
}

QString KeypadLayout::parkFocus() {
  const QString key = focusKey();
  QWidget* f = QApplication::focusWidget();
  // Qt hands the focus on to another control when the focused one is hidden. Moving it to the
  // screen first avoids that jump, and keys typed in the meantime still reach the keypad.
  if (!key.isEmpty() && !fixedStops_.contains(f) && parentWidget()) parentWidget()->setFocus(Qt::OtherFocusReason);
  return key;
}

void KeypadLayout::refocus(const QString& key) {
  if (key.isEmpty() || !input_.live()) return;
  QWidget* f = QApplication::focusWidget();
  // Nothing to do when the focus never left, as with the lasting controls that parkFocus() does
  // not touch.
  if (f && isAncestorOf(f) && f->isVisibleTo(window()) && focusKey() == key) return;
  // Remade rows are shown only once their layout runs; look again then.
  QTimer::singleShot(0, this, [this, key] {
    QWidget* now = QApplication::focusWidget();
    if (now && isAncestorOf(now) && now->isVisible() && focusKey() == key) return;
    // Moved away by the keyboard or a click meanwhile: leave it where it went.
    if (now && !isAncestorOf(now) && now != parentWidget()) return;
    for (QWidget* w : findChildren<QWidget*>()) {
      // Replaced rows stay children of the lines area until their deferred deletion, with the same
      // names and line ids as the new ones. They were hidden, so this test passes over them and
      // the focus goes to the new row.
      if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus) continue;
      const bool same = w->property("lineId").isValid()
                            ? QStringLiteral("line:") + QString::number(w->property("lineId").toLongLong()) == key
                            : w->objectName() == key;
      if (same) {
        w->setFocus(Qt::TabFocusReason);
        return;
      }
    }
    // Gone (a chip that no longer applies): the keys still reach the keypad.
    if (parentWidget()) parentWidget()->setFocus(Qt::OtherFocusReason);
  });
}

void KeypadLayout::orderStopsSoon() {
  // Not merged with one already waiting: that one may run before the controls made since show.
  QTimer::singleShot(0, this, &KeypadLayout::orderStops);
}

// Links each stop to the next, so stops a, b, c become a to b and b to c. Without this, remade
// rows and chips would come late in the Tab order, which by default follows the order of creation.
void KeypadLayout::orderStops() {
  const QList<QWidget*> stops = layoutStops(this);
  for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void KeypadLayout::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  orderStopsSoon();
}

void KeypadLayout::refreshBars() {
  // Checked here as well as in refresh(), because the undoOfferEnded signal calls this directly.
  if (!input_.live()) return;
  const AppLocalizations& t = l10nOf(this);
  const auto fc = fmtOf(this);
  const PurchaseDraft& D = input_.d();
  const LedgerState& L = input_.ledger().state();
  // A draft with a bill id is an edit of a saved bill; a new purchase has none and shows no edit
  // bar.
  editBar_->setVisible(D.billId.has_value());
  editText_->setText(t.editPurchase() + (D.date ? QStringLiteral(" · ") + format::dayLabel(fc, *D.date) : QString()));
  cancelEdit_->setText(t.cancel());
  const Party* party = L.party(D.partyId);
  // Stays in place when the draft has no party and also when the ledger does not find the one it
  // names.
  QString who = t.walkIn();
  if (party) {
    who = qs(party->name);
    if (!party->place.empty()) who += QStringLiteral(" (") + qs(party->place) + QLatin1Char(')');
  }
  // The full name is kept apart from the button's text, which may be cut, so that a wider row can
  // show more of it again.
  farmerText_ = who;
  fitFarmerRow();
  farmerRow_->setIcon(icons::icon(party ? purchase_glyphs::person : purchase_glyphs::payments, theme::ink, 22));
  // A draft without a date counts as today's, so the amber calendar appears only for a date that
  // was set and is not today.
  const bool otherDay = D.date && !onSameDay(*D.date, DateTime::now());
  dateButton_->setIcon(
      icons::icon(otherDay ? icons::editCalendar : icons::calendar, otherDay ? theme::amber : theme::ink, 22));
  dateButton_->setToolTip(otherDay ? format::fmtDate(fc, *D.date) : t.today());
  dateButton_->setProperty("otherDay", otherDay);
  newSale_->setToolTip(t.newSale());
  refreshOwnBars(D, otherDay);

  // Rate hints of the party's last purchase, leaving out the bill being edited.
  std::vector<std::pair<std::string, int64_t>> hints;
  if (D.partyId) hints = farmerRateHints(*D.partyId, L.bills(), L.trades(), L.rates(), D.billId);
  hints_->setVisible(!hints.empty());
  if (!hints.empty()) {
    auto* host = new QWidget;
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(12, 4, 12, 4);
    for (const auto& [itemId, rate] : hints) {
      const Item* item = L.item(itemId);
      auto* chip = new PillChip(t.kpLastTime() + (item ? format::itemName(fc, *item) : QStringLiteral("?")) +
                                    QLatin1Char(' ') + format::money(rate),
                                false, icons::history);
      chip->setObjectName(QStringLiteral("hint") + qs(itemId));
      chip->setFocusPolicy(Qt::TabFocus);
      // Copies for the handler: itemId and rate refer into hints, which is gone once this method
      // returns.
      const std::string id = itemId;
      const int64_t r = rate;
      connect(chip, &QAbstractButton::clicked, this, [this, id, r] { input_.useRateHint(id, r); });
      row->addWidget(chip);
    }
    row->addStretch(1);
    hints_->setWidget(host);
  }
  undoBar_->setVisible(input_.undoRemoveShown());
  undoText_->setText(t.kpLineRemoved());
  undoButton_->setText(t.undo());
}

// Cuts the name to what the button can show; the full name goes into the tooltip only when it was
// cut. A row 300 wide with an icon size of 20 leaves 300 - 16 - 20 - 10 = 254 pixels. The row's
// width ignores its text, so setting the text during a resize does not set off another one. Before
// the first layout the room may be negative and is taken as 0.
void KeypadLayout::fitFarmerRow() {
  // The padding is 8 a side, then the icon and its gap.
  const int room = farmerRow_->width() - 16 - farmerRow_->iconSize().width() - 10;
  const QFontMetrics fm(farmerRow_->font());
  const bool fits = fm.horizontalAdvance(farmerText_) <= room;
  farmerRow_->setText(fits ? farmerText_ : fm.elidedText(farmerText_, Qt::ElideRight, std::max(0, room)));
  farmerRow_->setToolTip(fits ? QString() : farmerText_);
}

void KeypadLayout::refreshLines() {
  const AppLocalizations& t = l10nOf(this);
  const auto fc = fmtOf(this);
  const PurchaseDraft& D = input_.d();
  const LedgerState& L = input_.ledger().state();
  // Rows are remade on each change; old ones go once their events are done.
  for (int i = linesBox_->count() - 1; i >= 0; --i) {
    QWidget* w = linesBox_->itemAt(i)->widget();
    // The stretch has no widget and noLines_ is reused, so both stay. Going from the end backwards
    // keeps the remaining indexes right as items are taken out.
    if (w && w != noLines_) {
      linesBox_->removeWidget(w);
      w->hide();
      w->deleteLater();
    }
  }
  noLines_->setVisible(D.lines.empty());
  noLines_->setText(input_.showErrors() ? t.addAtLeastOneItem() : t.kpTypeKgThenItem());
  theme::apply(noLines_, theme::TextStyle::bodyMedium, input_.showErrors() ? theme::error : theme::muted);
  // Market rates are looked up for the bill's own day, so an older bill is compared with the rates
  // of that time and not with today's.
  const DateTime day = D.date ? *D.date : DateTime::now();
  int at = 0;
  for (const DraftLine& l : D.lines) {
    const int64_t id = l.id;
    const Item* item = L.item(l.itemId);
    const MarketRate* market = rateOn(l.itemId, L.rates(), day);
    // Without a valid rate on the line or a market rate for the day there is nothing to compare,
    // and the rate is not marked as changed.
    const bool rateChanged = l.validRate() && market && market->rate != l.ratePaise();
    auto* frame = new LineRowFrame;
    const bool sel = input_.selected() == id;
    frame->setObjectName(sel ? QStringLiteral("selectedLine") : QStringLiteral("line%1").arg(id));
    // The id that focusKey() and refocus() use to recognise this row after it is remade.
    frame->setProperty("lineId", QVariant::fromValue<qlonglong>(id));
    frame->setStyleSheet(lineStyle(sel, id));
    frame->onTap = [this, id] { input_.selectLine(id); };
    frame->onSwipe = [this, id] { input_.removeLine(id); };
    frame->onHold = [this, id] { input_.openLineForm(id); };
    frame->setFocusPolicy(Qt::TabFocus);
    frame->setProperty("focusRing", true);
    auto* fc2 = new QVBoxLayout(frame);
    fc2->setContentsMargins(12, 6, 8, 6);
    fc2->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->addWidget(new RoundIcon(icons::scale, 32, l.isValid() ? QColor() : theme::error));
    auto* mid = new QVBoxLayout;
    mid->setSpacing(0);
    auto* title = new FitLabel;
    title->setObjectName(QStringLiteral("lineTitle%1").arg(id));
    title->setText(item ? format::itemName(fc, *item) : QStringLiteral("?"));
    theme::apply(title, theme::TextStyle::titleSmall);
    mid->addWidget(title);
    // At most two lines, a little smaller before it is cut.
    auto* sub = new FitLabel(0.85, 2);
    sub->setObjectName(QStringLiteral("lineWeights%1").arg(id));
    sub->setText(format::weightText(fc, l.grossKg(), l.bagKg(), l.deductionPct(), l.netKg()));
    theme::apply(sub, theme::TextStyle::bodySmall, theme::muted);
    mid->addWidget(sub);
    row->addLayout(mid, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    // A clear gap, so that the rate never reads as the weights' last word.
    right->setContentsMargins(10, 0, 0, 0);
    auto* amount = new QLabel(format::money(D.amountOfLine(l)));
    amount->setObjectName(QStringLiteral("lineAmount%1").arg(id));
    amount->setAlignment(Qt::AlignRight);
    theme::apply(amount, theme::TextStyle::titleSmall);
    right->addWidget(amount);
    auto* rate =
        new QLabel(l.validRate() ? format::money(l.ratePaise()) + QStringLiteral("/") + t.kgUnit() : t.kpNoRate());
    rate->setObjectName(QStringLiteral("lineRate%1").arg(id));
    rate->setAlignment(Qt::AlignRight);
    theme::apply(rate, theme::TextStyle::bodySmall,
                 !l.validRate() ? theme::error
                 : rateChanged  ? QColor(0x1D, 0x4E, 0xD8)
                                : theme::muted);
    right->addWidget(rate);
    row->addLayout(right);
    const bool isOpen = input_.openLine() == id;
    auto* toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("lineToggle%1").arg(id));
    toggle->setAutoRaise(true);
    toggle->setFocusPolicy(Qt::TabFocus);
    toggle->setIcon(icons::icon(isOpen ? purchase_glyphs::expandLess : purchase_glyphs::expandMore, theme::ink, 22));
    toggle->setToolTip(isOpen ? t.kpHideFields() : t.kpShowFields());
    // The toggle sits in a row that the change will replace, so the call waits until its click has
    // been dealt with. The layout is the context, so the call still runs if the toggle is gone by
    // then.
    connect(toggle, &QToolButton::clicked, this,
            [this, id] { QTimer::singleShot(0, this, [this, id] { input_.toggleOpen(id); }); });
    row->addWidget(toggle);
    fc2->addLayout(row);
    if (isOpen) {
      auto* fields = new QWidget;
      fields->setObjectName(QStringLiteral("lineFields%1").arg(id));
      auto* fr = new QHBoxLayout(fields);
      fr->setContentsMargins(0, 0, 0, 0);
      fr->setSpacing(6);
      using Box = KeypadEntryInput::Box;
      struct FieldBox {
        Box box;
        const char* name;
        QString label, value;
        bool error, changed;
      };
      // The bag box shows the typed text once it was edited and the rule's figure before that,
      // which is also what decides whether it is marked as changed. The weight has nothing to
      // differ from and is never marked.
      const std::vector<FieldBox> boxes{
          {Box::kg, "kg", t.kgUnit(), qs(l.kg), !l.validKg(), false},
          {Box::bag, "bag", t.kpBagKg(), l.bagEdited() ? qs(l.bag) : format::qty(l.ruleBag), !l.validBag(),
           l.bagEdited()},
          {Box::rate, "rate", t.kpRatePerKg(), l.rate.empty() ? QString() : QString::fromUtf8("\u20B9") + qs(l.rate),
           !l.validRate(), rateChanged}};
      for (const FieldBox& s : boxes) {
        // The input has one box for the whole bill, so the line must be the selected one too;
        // otherwise the same box of another open line would look active.
        const bool active = sel && input_.box() == s.box;
        auto* b = new FieldBoxButton(s.label, s.value + (active ? QStringLiteral("|") : QString()));
        b->setObjectName(QStringLiteral("box") + QString::fromLatin1(s.name) + QString::number(id));
        b->setFocusPolicy(Qt::TabFocus);
        b->setFixedHeight(36);
        // The border puts the active box first, then an error, then a change, while the fill and
        // the ink put the error first. An active box with an error therefore has a black border
        // around red text on a pale red fill.
        const QString border = active      ? QStringLiteral("2px solid #1A1A1A")
                               : s.error   ? QStringLiteral("2px solid #DC2626")
                               : s.changed ? QStringLiteral("1px solid #1D4ED8")
                                           : QStringLiteral("1px solid #E4E6EA");
        const QString fill = s.error                  ? QStringLiteral("#FEF2F2")
                             : (!s.changed || active) ? QStringLiteral("white")
                                                      : QStringLiteral("#EFF6FF");
        const QString ink = s.error     ? QStringLiteral("#DC2626")
                            : s.changed ? QStringLiteral("#1D4ED8")
                                        : QStringLiteral("#1A1A1A");
        b->setStyleSheet(QStringLiteral("QPushButton { border: %1; background: %2; color: %3; border-radius: 8px; }")
                             .arg(border, fill, ink));
        b->setProperty("ink", QColor(ink));
        b->setProperty("error", s.error);
        b->setProperty("changed", s.changed);
        b->setProperty("active", active);
        const Box which = s.box;
        connect(b, &QPushButton::clicked, this,
                [this, id, which] { QTimer::singleShot(0, this, [this, id, which] { input_.pickBox(id, which); }); });
        fr->addWidget(b);
      }
      fc2->addWidget(fields);
    }
    // Counting up from 0 keeps the rows in the draft's order and ahead of the label and the
    // stretch.
    linesBox_->insertWidget(at++, frame);
  }
}

void KeypadLayout::refreshPanel() {
  const AppLocalizations& t = l10nOf(this);
  const PurchaseDraft& D = input_.d();
  const LedgerState& L = input_.ledger().state();
  const PaidMode mode = paidModeOf(D);
  // The line whose box the keys are editing, or null. It decides which of the two readout rows is
  // seen; both have the same height, so the keypad does not move when they change places.
  const DraftLine* bl = input_.boxLine();
  displayRow_->setVisible(!bl);
  editingRow_->setVisible(bl != nullptr);
  if (bl) {
    const Item* item = L.item(bl->itemId);
    const QString name = item ? format::itemName(fmtOf(this), *item) : QStringLiteral("?");
    QString value, unit;
    // Relies on the input having a box whenever boxLine() returns a line; the optional is read
    // without a check.
    switch (*input_.box()) {
      using Box = KeypadEntryInput::Box;
      case Box::rate:
        value = QString::fromUtf8("\u20B9") + qs(bl->rate);
        unit = t.kpRatePerKg();
        break;
      case Box::bag:
        value = qs(bl->bag) + QLatin1Char(' ') + t.kgUnit();
        unit = t.kpBagKg();
        break;
      case Box::kg:
        value = qs(bl->kg) + QLatin1Char(' ') + t.kgUnit();
        unit = t.kgUnit();
        break;
    }
    boxValue_->setText(value);
    editingTag_->setText(t.kpEditing() + name + QStringLiteral(" · ") + unit);
    leaveBox_->setText(t.kpNew());
  }
  // What goes before the figure.
  emptyLayout(displayLead_);
  // At most one control stands before the figure. The exact chip comes first while the total is
  // typed, then the choice about the rest while paying, and the missing-rates button only when
  // neither applies.
  if (input_.typingTotal()) {
    auto* chip = new PillChip(t.exact());
    chip->setObjectName(QStringLiteral("exactChip"));
    chip->setFocusPolicy(Qt::TabFocus);
    // The chip is removed when the panel is refreshed, so its action waits until the click is
    // over. The rest choice below does the same.
    connect(chip, &QAbstractButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { input_.exact(); }); });
    displayLead_->addWidget(chip);
  } else if (input_.paying() && D.restChoice()) {
    const QString x = format::money(D.rest());
    // The label names the current choice, and the chip is drawn as selected when the rest is
    // rounded off rather than kept pending.
    auto* chip =
        new PillChip(D.keepPending ? t.pending() + QLatin1Char(' ') + x : t.kpRoundOffSpace() + x, !D.keepPending);
    chip->setObjectName(QStringLiteral("restChoice"));
    chip->setFocusPolicy(Qt::TabFocus);
    connect(chip, &QAbstractButton::clicked, this,
            [this] { QTimer::singleShot(0, this, [this] { input_.toggleKeepPending(); }); });
    displayLead_->addWidget(chip);
  } else if (!ratesMissing(L.items(), L.rates(), DateTime::now()).empty()) {
    auto* b = new QPushButton(icons::icon(0xe88e, theme::muted, 16), QString());
    b->setObjectName(QStringLiteral("ratesNotSet"));
    b->setFlat(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setStyleSheet(QStringLiteral("color: #7C818B; font-size: 11px;"));
    // Applies the style sheet now, so that the font metrics below are those of its 11 px type and
    // not of the default font.
    b->ensurePolished();
    // At most two lines in half the row, the figure keeping the rest.
    const int room = std::max(80, displayRow_->width() / 2 - 16 - 4 - 12);
    // A row 400 wide gives 200 - 16 - 4 - 12 = 168 pixels for the text; on a row of 200 the sum is
    // 68 and the minimum of 80 holds.
    const QString shown = twoLines(b->fontMetrics(), t.kpRatesNotSet(), room);
    b->setText(shown);
    b->setProperty("fullText", t.kpRatesNotSet());
    if (shown != t.kpRatesNotSet()) b->setToolTip(t.kpRatesNotSet());
    connect(b, &QPushButton::clicked, this, [this] { input_.showTodaysRates(); });
    displayLead_->addWidget(b);
  }
  if (input_.typingTotal()) {
    const QString& typedTotal = input_.typedTotal();
    // Until something is typed, the bill's present total stands in the readout as the starting
    // point.
    figure_->setText(t.total() + QStringLiteral(" \u20B9") +
                     (typedTotal.isEmpty() ? format::moneyField(D.total()) : typedTotal) + QStringLiteral("|"));
    unit_->clear();
  } else if (input_.paying()) {
    figure_->setText(t.paid() + QString::fromUtf8(" \u20B9") + qs(D.paid) + QStringLiteral("|"));
    unit_->clear();
  } else {
    figure_->setText(input_.typed() + QStringLiteral("|"));
    // The letters of a code still being typed on the keyboard stand after the unit.
    const QString& code = input_.typedCode();
    unit_->setText(code.isEmpty() ? t.kgUnit() : t.kgUnit() + QStringLiteral("  ") + code);
  }
  // True only when digits go into the weight of a new line, and not into the total, the paid
  // amount or a box of an existing line.
  const bool keysMakeALine = !input_.typingTotal() && !input_.paying() && !bl;

  QString owed;
  // An extra amount is shown ahead of a pending one. A bill paid in full with no extra leaves the
  // text empty.
  if (D.extra() > 0)
    owed = t.extraToBalance(format::money(D.extra()));
  else if (mode != PaidMode::full)
    owed = t.pending() + QLatin1Char(' ') + format::money(D.pending());
  roundOff_->setValues(D.roundOff(), D.roundOffReset);
  total_->setAmount(D.total());
  QString label = t.full();
  if (mode == PaidMode::later) label = t.kpLater();
  if (mode == PaidMode::part) {
    label = t.kpPart();
    // A paid text that does not parse as money is shown as a zero amount here; payBad below is
    // what reports the error.
    if (!D.paid.empty()) label += QLatin1Char(' ') + format::money(parseMoney(D.paid).value_or(0));
  }
  paidChip_->setLabel(label);
  paidChip_->setSelected(mode != PaidMode::full);
  accountChip_->setVisible(mode != PaidMode::later);
  accountChip_->setRows(D.paidWith);
  save_->setText(t.save());
  const bool payBad = !D.validPaid() || !splitRows(D.paidAmount(), D.paidWith);
  // The button turns red only once errors are to be shown, so a payment still being typed is not
  // marked as wrong. It can be pressed either way.
  const bool red = input_.showErrors() && payBad;
  save_->setProperty("error", red);
  save_->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: white; border-radius: 12px; padding: 0 16px; "
                     "font-weight: 600; }")
          .arg(red ? QStringLiteral("#DC2626") : QStringLiteral("#1A1A1A")));
  bag_->setText(t.kpBag());
  backKey_->setAccessibleName(t.kpBackspace());
  rupee_->setAccessibleName(t.kpSetRate());
  refreshOwnPanel(D, mode, owed, keysMakeALine);
}

void KeypadLayout::refreshGrid() {
  if (!input_.live()) return;
  const LedgerState& L = input_.ledger().state();
  const std::vector<Item> items = keypadItems(L.items(), L.purchaseCounts());
  const auto fc = fmtOf(this);
  // The key holds the grid's size and the items with their names, in order. While it is unchanged
  // the method stops early, so ordinary typing keeps the item keys and the scroll position. A new
  // purchase count matters only when it changes the order.
  QString key = QString::number(grid_->width()) + QLatin1Char('/') + QString::number(grid_->height());
  for (const Item& i : items) key += QLatin1Char('|') + qs(i.id) + QLatin1Char(':') + format::itemName(fc, i);
  if (key == gridKey_) return;
  gridKey_ = key;
  const int n = static_cast<int>(items.size());
  const GridShape shape = gridShape();
  const int rowsN = shape.rows, pageW = shape.pageWidth, gap = shape.gap;
  const int cols = shape.columns(n);
  const int W = std::max(40, grid_->viewport()->width());
  const int H = std::max(30, grid_->viewport()->height());
  const double spare = W - gap * (pageW - 1);
  // With more than one page the columns are made narrower, so that part of the next one shows
  // there is more to scroll to. For a viewport of 238, a gap of 8 and pages of two columns, spare
  // is 230: a single page gets columns of 115, several pages get 230 / 2.3 = 100, which leaves 22
  // pixels of the third column in view.
  const int colW = static_cast<int>(cols > pageW ? spare / (pageW + 0.3) : spare / pageW);
  const int rowH = (H - gap * (rowsN - 1)) / rowsN;
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("itemGridHost"));
  // With no coded items the grid still counts one page of columns but gets no keys, so the host
  // just fills the viewport.
  host->resize(n == 0 ? W : cols * colW + (cols - 1) * gap, H);
  // Made in reading order, page by page and row by row, as Tab then walks them.
  std::vector<std::pair<int, std::pair<int, int>>> places;
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rowsN; ++r)
      if (shape.index(c, r) < n) places.push_back({shape.index(c, r), {c, r}});
  // The loops above go down each column, which on the phone's first page gives 0, 2, 4, 1, 3, 5.
  // Sorting by index restores the reading order. Cells with an index of n or more were left out:
  // seven items on the phone fill 7 of 12 cells.
  std::sort(places.begin(), places.end());
  {
    for (const auto& [idx, at] : places) {
      const auto [c, r] = at;
      const Item& item = items[static_cast<size_t>(idx)];
      auto* k = new KeypadKey(nameLines(format::itemName(fc, item)), /*dark=*/true, std::nullopt, host);
      // The code can be read without a check because keypadItems() keeps only items that have one.
      k->setObjectName(QStringLiteral("item") + qs(*item.code));
      k->setProperty("column", c);
      k->setProperty("row", r);
      k->setFont(theme::font(theme::TextStyle::labelMedium));
      k->setGeometry(c * (colW + gap), r * (rowH + gap), colW, rowH);
      k->setFocusPolicy(Qt::TabFocus);
      const std::string id = item.id;
      connect(k, &QAbstractButton::clicked, this, [this, id] { input_.addItem(id); });
    }
  }
  // More than one page scrolls sideways; the bar lets a mouse do it too.
  grid_->setHorizontalScrollBarPolicy(cols > pageW ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // Done here as well because a resize calls this method without refresh(). Within a refresh, a
  // focus already parked gives an empty key and refocus() returns at once.
  const QString focused = parkFocus();
  // setWidget() alone would delete the old host immediately, perhaps while one of its keys is
  // still handling the click that led here. Taking it out first leaves its deletion to the event
  // loop.
  if (QWidget* old = grid_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  grid_->setWidget(host);
  refocus(focused);
  orderStopsSoon();
}

}  // namespace kestrava
