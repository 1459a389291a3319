// The keypad screen's widgets and their refresh from the draft and the ledger.
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "domain/ledger_math.h"
#include "domain/market_rates.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "root/book_generation.h"
#include "ui/app_window.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/keypad/fit_label.h"
#include "ui/keypad/keypad_entry_screen.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/purchase/bill_date_picker.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/screen_factory.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

constexpr char16_t kBackspaceGlyph = 0xe14a;
constexpr char16_t kCalendarGlyph = 0xe935;
constexpr char16_t kEditCalendarGlyph = 0xe742;
constexpr char16_t kNorthEastGlyph = 0xf1e1;
constexpr char16_t kScaleGlyph = 0xeb5f;
constexpr char16_t kHistoryGlyph = 0xe889;
constexpr char16_t kEditGlyph = 0xe3c9;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Compares local calendar days rather than instants. Both times are converted first, so two
// moments on either side of midnight UTC still match when the clock on the wall shows one date for
// both.
bool onSameDay(const DateTime& a, const DateTime& b) {
  const DateTime la = a.toLocal(), lb = b.toLocal();
  return la.year() == lb.year() && la.month() == lb.month() && la.day() == lb.day();
}

// NoFocus keeps a click from taking the keyboard focus away from whatever has it. The fixed size
// sets both the minimum and the maximum, so a caller that wants a wider button has to release
// both, as build() does for the tablet chips.
QToolButton* iconButton(const char* name, char16_t glyph, int width) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(icons::icon(glyph, theme::ink, 22));
  b->setFixedSize(width, 40);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// A name of one word on one line, else its first half of the words over the rest.
QString nameLines(const QString& name) {
  const QStringList w = name.split(QLatin1Char(' '));
  if (w.size() < 2) return name;
  // Adding one before halving rounds up, so an odd word goes to the first line: three words split
  // as 2 and 1, five as 3 and 2. Two words give one on each line.
  const int first = (static_cast<int>(w.size()) + 1) / 2;
  return w.mid(0, first).join(QLatin1Char(' ')) + QLatin1Char('\n') + w.mid(first).join(QLatin1Char(' '));
}

// One line of the bill: a tap selects it, a hold opens its form, a drag from its end towards its
// start removes it.
class LineRowFrame : public QFrame {
 public:
  // Set by refreshLines() for each row it makes; an empty one is skipped. onTap and onSwipe are
  // posted after the release has been handled, while onHold runs straight from the timer's
  // timeout.
  std::function<void()> onTap, onSwipe, onHold;
  LineRowFrame() : hold_(new QTimer(this)) {
    hold_->setSingleShot(true);
    hold_->setInterval(500);
    // Fires while the button is still down. held_ and the cleared dragging_ make the later moves
    // and the release do nothing, so a hold does not also count as a tap or a removal.
    connect(hold_, &QTimer::timeout, this, [this] {
      held_ = true;
      dragging_ = false;
      setContentsMargins(0, 0, 0, 0);
      if (onHold) onHold();
    });
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    start_ = e->position().toPoint();
    dragging_ = true;
    held_ = false;
    hold_->start();
  }
  // A move of 8 pixels or more either way rules out a hold for the rest of this press. Only a move
  // to the left uncovers the strip: pressed at x 200 and now at 150, dx is -50 and 50 pixels are
  // uncovered; to the right dx is positive and the result is 0.
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!dragging_) return;
    const int dx = e->position().toPoint().x() - start_.x();
    if (std::abs(dx) >= 8) hold_->stop();
    setUncovered(std::max(0, -dx));
  }
  // Decides what the press was. On a row 300 wide the limit is 100: let go at 101 to the left and
  // the line is removed, at 100 it is not. Less than 8 either way is a tap, and anything between
  // just springs back. The strip is closed before the outcome is known, so a row that stays is
  // drawn whole again.
  void mouseReleaseEvent(QMouseEvent* e) override {
    hold_->stop();
    if (!dragging_ || held_) return;
    dragging_ = false;
    setUncovered(0);
    const int dx = e->position().toPoint().x() - start_.x();
    if (-dx > removeAt()) {
      // The zero timer lets this handler return first, because removing or selecting a line can
      // remake the rows, this one included. With the row as its context, the call is dropped if
      // the row has been destroyed by then.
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
    // The clip reveals the icon with the drag. It spans from 38 to 16 pixels off the right edge,
    // so with 20 pixels uncovered just its last 4 columns show, and from 38 on it is whole.
    p.setClipRect(strip);
    p.drawPixmap(width() - 16 - 22, (height() - 22) / 2, icons::pixmap(kDeleteGlyph, removes ? Qt::white : theme::error, 22));
  }

 private:
  static constexpr char16_t kDeleteGlyph = 0xe872;
  int removeAt() const { return width() / 3; }
  // Moves the row's contents left by widening the right margin and asks for a repaint of the freed
  // strip. The property tells the strip's state to the outside and uses the same test as
  // paintEvent(), so the two must be changed together.
  void setUncovered(int px) {
    uncovered_ = px;
    setContentsMargins(0, 0, px, 0);
    setProperty("swipeStrip", px <= 0 ? QString() : px > removeAt() ? QStringLiteral("red") : QStringLiteral("grey"));
    update();
  }

  QTimer* hold_;
  QPoint start_;
  int uncovered_ = 0;
  bool dragging_ = false;
  // True from the moment the hold timer fires until the next press; dragging_ is true from the
  // press until the release or the hold, whichever comes first.
  bool held_ = false;
};

// The footer row of the phone layout: the totals on the left, and on the right the paid chip, the
// account chip and Save, kept within the row's width less 104 by shrinking their type as needed.
class FooterRow : public QWidget {
 public:
  // Each pair is the widget to place and the widget whose font sets its width. They differ for the
  // account chip, whose type belongs to the chip inside it; for the others both are the same
  // widget.
  FooterRow(QLayout* left, std::vector<std::pair<QWidget*, QWidget*>> right) {
    setObjectName(QStringLiteral("keypadFooter"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(left, 1);
    right_ = new QWidget;
    right_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    right_->setObjectName(QStringLiteral("keypadFooterRight"));
    auto* box = new QHBoxLayout(right_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    for (auto [w, fontOwner] : right) {
      box->addWidget(w);
      const QFont f = fontOwner->font();
      // The starting size is kept so that fit() scales from it each time and not from an already
      // shrunk font. A font set in pixels reports a point size of -1, so QFontInfo supplies the
      // size really used.
      parts_.push_back({w, fontOwner, f.pointSizeF() > 0 ? f.pointSizeF() : QFontInfo(f).pointSizeF()});
    }
    row->addWidget(right_);
  }
  // Shrinks the type in steps until the right side fits. On a row 360 wide the room is 256. If the
  // parts need 320, the scale becomes 0.8; if they then still need 262, the ratio of 0.977 is
  // capped at 0.97 and the scale becomes 0.776. It starts from 1.0 on each call, so the type grows
  // back when there is room. It stops at 0.4 or after eight passes, even if the parts are still
  // too wide.
  void fit() {
    const int room = std::max(40, width() - 104);
    right_->setMaximumWidth(room);
    double scale = 1.0;
    for (int i = 0; i < 8; ++i) {
      for (const Part& p : parts_) {
        QFont f = p.fontOwner->font();
        f.setPointSizeF(p.basePt * scale);
        p.fontOwner->setFont(f);
      }
      const int need = natural();
      if (need <= room || scale <= 0.4) break;
      // Padding does not shrink with the type, so step again until it fits.
      scale = std::max(0.4, scale * std::min(0.97, static_cast<double>(room) / need));
    }
    right_->setProperty("scale", scale);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    // Only a change of width matters. fit() changes fonts, which can change the row's height, and
    // reacting to that would run it again for nothing.
    if (e->size().width() != e->oldSize().width()) fit();
  }

 private:
  struct Part {
    QWidget* w;
    QWidget* fontOwner;
    double basePt;
  };
  // The width the visible parts ask for, with the layout's gap of 6 between them: 60, 90 and 70
  // give 232, and with the middle one hidden 60 and 70 give 136. isHidden() is used because
  // isVisible() is also false for parts whose window has not been shown yet, which would make the
  // sum 0.
  int natural() const {
    int w = 0, n = 0;
    for (const Part& p : parts_) {
      if (p.w->isHidden()) continue;
      w += p.w->sizeHint().width();
      ++n;
    }
    return w + std::max(0, n - 1) * 6;
  }
  QWidget* right_;
  std::vector<Part> parts_;
};

}  // namespace

// Makes the shared widgets without parents, connects them, and leaves it to buildPhone() or
// buildTablet() to put them in layouts, which gives them their parents. Most texts, colours and
// visibility are filled in later by the refresh methods. Several widgets get a different type,
// name or size by tablet_, and later code relies on that choice, so tablet_ must keep its value
// once this has run.
void KeypadEntryScreen::build() {
  // The parts both layouts share; each layout only places them.
  editBar_ = new QWidget;
  editBar_->setObjectName(QStringLiteral("tabletEditBar"));
  // A plain QWidget needs this attribute to paint a background from its style sheet. The selector
  // names the bar itself, so the colour is not handed on to the labels and button in it.
  editBar_->setAttribute(Qt::WA_StyledBackground);
  editBar_->setStyleSheet(QStringLiteral("#tabletEditBar { background: #FEF3C7; }"));
  auto* eb = new QHBoxLayout(editBar_);
  eb->setContentsMargins(16, 4, 8, 4);
  auto* editIcon = new QLabel;
  editIcon->setPixmap(icons::icon(kEditGlyph, theme::oweAmber, 20).pixmap(20, 20));
  eb->addWidget(editIcon);
  editText_ = new FitLabel(0.85);
  eb->addWidget(editText_, 1);
  cancelEdit_ = new QPushButton;
  cancelEdit_->setObjectName(QStringLiteral("cancelEdit"));
  cancelEdit_->setFocusPolicy(Qt::NoFocus);
  cancelEdit_->setFlat(true);
  connect(cancelEdit_, &QPushButton::clicked, this, [this] { gen_.purchasePanel().endEdit(); });
  eb->addWidget(cancelEdit_);

  farmerRow_ = new QPushButton;
  farmerRow_->setObjectName(QStringLiteral("farmerRow"));
  farmerRow_->setFocusPolicy(Qt::NoFocus);
  farmerRow_->setFlat(true);
  farmerRow_->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
  // A long name is cut with "…" rather than pushing the date and sale buttons out.
  farmerRow_->setSizePolicy(QSizePolicy::Ignored, farmerRow_->sizePolicy().verticalPolicy());
  // The filter refits the name whenever the row is resized, since the text on the button is
  // already cut to one particular width.
  farmerRow_->installEventFilter(this);
  if (tablet_) farmerRow_->setMinimumHeight(56);
  connect(farmerRow_, &QPushButton::clicked, this, [this] { pickFarmer(); });
  dateButton_ = iconButton("entryDate", kCalendarGlyph, 40);
  connect(dateButton_, &QToolButton::clicked, this, [this] {
    if (draft_) pickBillDate(this, *draft_);
  });
  newSale_ = iconButton("keypadNewSale", kNorthEastGlyph, 40);
  connect(newSale_, &QToolButton::clicked, this, [this] {
    // The screen opener is a function that may be unset, in which case the button does nothing.
    if (gen_.screens().showNewSale) gen_.screens().showNewSale(this, gen_);
  });
  if (tablet_) {
    // Chips on the tablet: the date (or "Today") and "Sale".
    for (QToolButton* b : {dateButton_, newSale_}) {
      b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      // iconButton() fixed the width at 40, which would cut off the text now shown beside the
      // icon. Releasing the minimum and the maximum lets the chip grow with its text while the
      // height stays 40.
      b->setMinimumSize(0, 40);
      b->setMaximumWidth(QWIDGETSIZE_MAX);
      b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
      b->setAutoRaise(false);
    }
  }

  hints_ = new QScrollArea;
  hints_->setObjectName(QStringLiteral("rateHints"));
  hints_->setFrameShape(QFrame::NoFrame);
  hints_->setWidgetResizable(true);
  hints_->setFixedHeight(44);
  hints_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  undoBar_ = new QWidget;
  undoBar_->setObjectName(QStringLiteral("undoRemoveBar"));
  undoBar_->setAttribute(Qt::WA_StyledBackground);
  undoBar_->setStyleSheet(QStringLiteral("#undoRemoveBar { background: #1A1A1A; border-radius: 12px; } "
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
  connect(undoButton_, &QPushButton::clicked, this, &KeypadEntryScreen::undoRemove);
  ub->addWidget(undoButton_);

  lines_ = new QScrollArea;
  lines_->setObjectName(QStringLiteral("entryLines"));
  lines_->setFrameShape(QFrame::NoFrame);
  lines_->setWidgetResizable(true);
  lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* linesHost = new QWidget;
  linesHost->setObjectName(QStringLiteral("linesHost"));
  // Lets eventFilter() see taps on the empty space around the rows, which end the typing into a
  // box.
  linesHost->installEventFilter(this);
  linesBox_ = new QVBoxLayout(linesHost);
  linesBox_->setContentsMargins(tablet_ ? 12 : 0, tablet_ ? 12 : 0, tablet_ ? 12 : 0, tablet_ ? 12 : 0);
  linesBox_->setSpacing(tablet_ ? 8 : 0);
  noLines_ = new QLabel;
  noLines_->setObjectName(QStringLiteral("noLines"));
  noLines_->setAlignment(Qt::AlignCenter);
  // This label and the stretch after it stay in the layout for good. refreshLines() inserts the
  // rows from index 0, so they come above both, and the stretch keeps a short bill at the top.
  linesBox_->addWidget(noLines_, 1);
  linesBox_->addStretch(1);
  lines_->setWidget(linesHost);

  displayRow_ = new QWidget;
  displayRow_->setFixedHeight(44);
  // The row's width limits the text of the notice about rates not set, so eventFilter() redraws
  // the panel when that width changes.
  displayRow_->installEventFilter(this);
  auto* dr = new QHBoxLayout(displayRow_);
  dr->setContentsMargins(0, 0, 0, 0);
  // Holds what stands to the left of the figure. refreshPanel() empties it and puts in at most one
  // widget each time.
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
  newLineBadge_ = new QLabel;
  newLineBadge_->setObjectName(QStringLiteral("newLineBadge"));
  newLineBadge_->setStyleSheet(QStringLiteral("QLabel { background: #DCFCE7; color: #15803D; border-radius: 8px; "
                                              "padding: 2px 8px; font-size: 11px; font-weight: 600; }"));
  newLineBadge_->setVisible(false);
  dr->addWidget(newLineBadge_);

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
  connect(leaveBox_, &QPushButton::clicked, this, &KeypadEntryScreen::leaveBox);
  er->addWidget(leaveBox_);

  // refreshPanel() casts this back to FitLabel on the phone, so the type made here and the test
  // used there must agree.
  summary_ = tablet_ ? new QLabel : new FitLabel;
  summary_->setObjectName(QStringLiteral("keypadSummary"));
  summary_->setWordWrap(tablet_);
  theme::apply(summary_, theme::TextStyle::bodySmall, theme::muted);
  roundOff_ = new RoundOffLine(0, false);
  total_ = new AmountText(0, theme::owesGreen, tablet_ ? theme::TextStyle::headlineMedium : theme::TextStyle::headlineSmall);
  // The name keypadTotal marks the part that is tapped to toggle rounding: the amount itself on
  // the phone, the box around it on the tablet. The box's style sheet in refreshPanel() selects it
  // by that name.
  total_->setObjectName(tablet_ ? QStringLiteral("billTotal") : QStringLiteral("keypadTotal"));
  paidChip_ = new PillChip(QString());
  paidChip_->setObjectName(QStringLiteral("paidChip"));
  paidChip_->setFocusPolicy(Qt::NoFocus);
  connect(paidChip_, &QAbstractButton::clicked, this, &KeypadEntryScreen::cyclePaid);
  accountChip_ = new AccountChip(ledger_, draft_->state().paidWith, /*hideIcon=*/!tablet_);
  connect(accountChip_, &AccountChip::clicked, this, [this] { choosePaidWith(); });
  save_ = new QPushButton;
  save_->setObjectName(QStringLiteral("keypadSave"));
  save_->setMinimumHeight(tablet_ ? 52 : 40);
  save_->setFocusPolicy(Qt::NoFocus);
  // A further click while a save is still running is dropped here, so one bill is not sent to
  // save() twice.
  connect(save_, &QPushButton::clicked, this, [this] {
    if (!saving_) save();
  });

  // The keys are stored row by row, the key at row r and column c having index r * 3 + c: "0" is
  // at 3 * 3 + 1 = 10. Both layouts place them by that rule, so a change of order here moves keys
  // in both.
  const char* labels[4][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {".", "0", "00"}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      const QString l = QString::fromLatin1(labels[r][c]);
      auto* k = new KeypadKey(l);
      k->setObjectName(QStringLiteral("key") + l);
      // Ignored in both directions makes a key take the size of its cell whatever its label, so
      // all digit keys come out equal.
      k->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
      connect(k, &QAbstractButton::clicked, this, [this, l] { key(l); });
      digitKeys_.push_back(k);
    }
  }
  backKey_ = new KeypadKey(QString(), false, kBackspaceGlyph);
  backKey_->setObjectName(QStringLiteral("keyBackspace"));
  connect(backKey_, &QAbstractButton::clicked, this, [this] { backspace(false); });
  connect(backKey_, &KeypadKey::longPressed, this, [this] { backspace(true); });
  rupee_ = new KeypadKey(QString::fromUtf8("\u20B9"));
  rupee_->setObjectName(QStringLiteral("keyRupee"));
  connect(rupee_, &QAbstractButton::clicked, this, &KeypadEntryScreen::rupeeKey);
  bag_ = new KeypadKey(QString());
  bag_->setObjectName(QStringLiteral("keyBag"));
  connect(bag_, &QAbstractButton::clicked, this, &KeypadEntryScreen::bagKey);
  for (KeypadKey* k : {backKey_, rupee_, bag_}) k->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  grid_ = new QScrollArea;
  grid_->setObjectName(QStringLiteral("itemGrid"));
  grid_->setFrameShape(QFrame::NoFrame);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // refreshGrid() sizes the contents itself. They may be wider than the visible part, which is
  // what makes further pages reachable by scrolling sideways.
  grid_->setWidgetResizable(false);
  grid_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  grid_->installEventFilter(this);

  if (tablet_) buildTablet();
  else buildPhone();
}

// One column from top to bottom. The list of lines is the only item with a stretch, so it takes
// the spare height and the panel with figure, totals and keys stays at the bottom.
void KeypadEntryScreen::buildPhone() {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(editBar_);
  auto* farmerBar = new QHBoxLayout;
  farmerBar->setContentsMargins(12, 6, 8, 6);
  farmerBar->addWidget(farmerRow_, 1);
  farmerBar->addWidget(dateButton_);
  farmerBar->addWidget(newSale_);
  col->addLayout(farmerBar);
  col->addWidget(hints_);
  auto* undoWrap = new QHBoxLayout;
  undoWrap->setContentsMargins(12, 0, 12, 4);
  undoWrap->addWidget(undoBar_);
  col->addLayout(undoWrap);
  col->addWidget(lines_, 1);

  // The bottom panel.
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("keypadPanel"));
  panel->setStyleSheet(QStringLiteral("#keypadPanel { background: white; border-top-left-radius: 20px; "
                                      "border-top-right-radius: 20px; }"));
  auto* pc = new QVBoxLayout(panel);
  pc->setContentsMargins(12, 8, 12, 8);
  pc->setSpacing(6);
  pc->addWidget(displayRow_);
  pc->addWidget(editingRow_);
  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  left->addWidget(summary_);
  left->addWidget(roundOff_);
  left->addWidget(total_);
  // On the phone the filter sits on the amount, on the tablet on the box around it. Having it on
  // just one of the two makes a tap toggle the rounding once.
  total_->installEventFilter(this);
  // The summary is cut, never widening the totals' side into the chips.
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // A round-off shrinks, then is cut, rather than holding the chips' side open.
  roundOff_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  roundOff_->installEventFilter(this);
  // Kept before fitRoundOff() first shrinks the label, because each fit has to start from the full
  // size.
  roundOffFont_ = roundOff_->font();
  footerRow_ = new FooterRow(left, {{paidChip_, paidChip_}, {accountChip_, accountChip_->chip()}, {save_, save_}});
  pc->addWidget(footerRow_);

  // The keypad: a digit block of 3 parts and a key block of 2, 204 high.
  auto* pad = new QWidget;
  pad->setFixedHeight(204);
  auto* pr = new QHBoxLayout(pad);
  pr->setContentsMargins(0, 0, 0, 0);
  pr->setSpacing(4);
  auto* digits = new QGridLayout;
  digits->setSpacing(4);
  for (int i = 0; i < 12; ++i) digits->addWidget(digitKeys_[static_cast<size_t>(i)], i / 3, i % 3);
  pr->addLayout(digits, 3);
  auto* keys = new QVBoxLayout;
  keys->setSpacing(4);
  auto* topHost = new QWidget;
  auto* top = new QHBoxLayout(topHost);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(4);
  for (KeypadKey* k : {backKey_, rupee_, bag_}) top->addWidget(k);
  // The height of one digit row: four rows and three gaps of 4 in 204 give 48. The item grid below
  // gets 204 - 48 - 4 = 152, which refreshGrid() splits into three rows of (152 - 8) / 3 = 48, so
  // the keys of both blocks line up.
  topHost->setFixedHeight((204 - 12) / 4);
  keys->addWidget(topHost);
  keys->addWidget(grid_, 1);
  pr->addLayout(keys, 2);
  pc->addWidget(pad);
  col->addWidget(panel);
}

// Places the three tablet panels without needing any widget. On 1280 by 800 the bill is 563 wide
// at x 20, the totals 185 at 599 and the keys 464 at 796, ending 20 from the edge. On 800 by 1280
// the bill is on top, 760 by 846, with a band 418 high below it at y 854, holding totals 210 wide
// and keys 538 wide. A square area counts as portrait.
TabletMetrics tabletMetrics(QSize area) {
  TabletMetrics m;
  const int W = area.width(), H = area.height();
  m.landscape = W > H;
  const double base = m.landscape ? H - 8.0 : 0.45 * H;
  // The height of one key. Six rows of keys have to fit, and 94 covers the 48 of the readout, the
  // gaps and 6 to spare. In landscape at 800 high, (792 - 94) / 6 is 116 and is held to 60; in
  // portrait at 1280 high, (576 - 94) / 6 is 80 and is held to 54. The fraction is dropped before
  // use, so 49.7 counts as 49.
  m.k = std::clamp((base - 94) / 6, 48.0, m.landscape ? 60.0 : 54.0);
  const int k = static_cast<int>(m.k);
  const int inner = std::max(0, W - 40);
  if (m.landscape) {
    const int full = std::max(0, H - 8);
    const int billW = (inner - 16) * 46 / 100;
    const int rightX = 20 + billW + 16;
    const int rightW = inner - billW - 16;
    m.bill = QRect(20, 0, billW, full);
    m.side = QRect(rightX, 0, 185, full);
    m.keys = QRect(rightX + 185 + 12, 0, std::max(0, rightW - 185 - 12), full);
    m.band = full;
  } else {
    m.band = k * 6 + 94;
    const int bandY = std::max(0, H - 8 - m.band);
    m.bill = QRect(20, 0, inner, std::max(0, bandY - 8));
    m.side = QRect(20, bandY, 210, m.band);
    m.keys = QRect(20 + 210 + 12, bandY, std::max(0, inner - 210 - 12), m.band);
  }
  return m;
}

// Makes three panels that are direct children of the screen with no layout over them. Their places
// come from layoutTablet(), which therefore has to run once at the end here and again on each
// resize.
void KeypadEntryScreen::buildTablet() {
  // The bill column.
  billColumn_ = new QWidget(this);
  billColumn_->setObjectName(QStringLiteral("tabletBill"));
  auto* col = new QVBoxLayout(billColumn_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(editBar_);
  // A widget rather than layout spacing, so that the gap can be hidden together with the edit bar;
  // accountGap_ does the same for the account chip.
  editGap_ = new QWidget;
  editGap_->setFixedHeight(8);
  col->addWidget(editGap_);
  auto* farmerBar = new QHBoxLayout;
  farmerBar->setContentsMargins(0, 4, 0, 4);
  farmerBar->setSpacing(8);
  farmerBar->addWidget(farmerRow_, 1);
  farmerBar->addWidget(dateButton_);
  farmerBar->addWidget(newSale_);
  col->addLayout(farmerBar);
  col->addWidget(hints_);
  col->addSpacing(8);
  col->addWidget(undoBar_);
  col->addSpacing(4);
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("tabletLines"));
  panel->setStyleSheet(QStringLiteral("#tabletLines { background: white; border: 1px solid #E4E6EA; border-radius: 20px; } "
                                      "#tabletLines > QScrollArea, #linesHost { background: transparent; }"));
  auto* pl = new QVBoxLayout(panel);
  pl->setContentsMargins(2, 2, 2, 2);
  pl->addWidget(lines_);
  col->addWidget(panel, 1);

  // The side panel of totals.
  sidePanel_ = new QFrame(this);
  sidePanel_->setObjectName(QStringLiteral("tabletFooter"));
  sidePanel_->setStyleSheet(QStringLiteral("#tabletFooter { background: white; border-radius: 20px; }"));
  auto* side = new QVBoxLayout(sidePanel_);
  side->setContentsMargins(12, 12, 12, 12);
  side->setSpacing(0);
  auto* netBox = new QFrame;
  netBox->setObjectName(QStringLiteral("tabletNetBox"));
  netBox->setStyleSheet(QStringLiteral("#tabletNetBox { background: #F0F1F3; border-radius: 12px; }"));
  auto* nb = new QVBoxLayout(netBox);
  nb->setContentsMargins(12, 8, 12, 8);
  nb->setSpacing(0);
  netLabel_ = new QLabel;
  theme::apply(netLabel_, theme::TextStyle::labelMedium, theme::muted);
  nb->addWidget(netLabel_);
  netValue_ = new QLabel;
  netValue_->setObjectName(QStringLiteral("tabletNet"));
  theme::apply(netValue_, theme::TextStyle::titleMedium);
  nb->addWidget(netValue_);
  side->addWidget(netBox);
  side->addSpacing(8);
  totalBox_ = new QFrame;
  totalBox_->setObjectName(QStringLiteral("keypadTotal"));
  totalBox_->installEventFilter(this);
  auto* tb = new QVBoxLayout(totalBox_);
  tb->setContentsMargins(12, 8, 12, 8);
  tb->setSpacing(0);
  totalLabel_ = new QLabel;
  theme::apply(totalLabel_, theme::TextStyle::labelMedium, theme::muted);
  tb->addWidget(totalLabel_);
  tb->addWidget(total_);
  tb->addWidget(roundOff_);
  tb->addWidget(summary_);
  side->addWidget(totalBox_);
  side->addStretch(1);
  side->addWidget(paidChip_, 0, Qt::AlignLeft);
  accountGap_ = new QWidget;
  accountGap_->setFixedHeight(8);
  side->addWidget(accountGap_);
  side->addWidget(accountChip_, 0, Qt::AlignLeft);
  side->addSpacing(8);
  side->addWidget(save_);

  // The keys panel.
  keysPanel_ = new QWidget(this);
  keysPanel_->setObjectName(QStringLiteral("tabletKeys"));
  auto* kc = new QVBoxLayout(keysPanel_);
  kc->setContentsMargins(0, 0, 0, 0);
  kc->setSpacing(0);
  // In landscape the panel can be taller than the keys need. The stretch takes that up at the top,
  // so the keys stay at the bottom.
  kc->addStretch(1);
  auto* readout = new QFrame;
  readout->setObjectName(QStringLiteral("tabletReadout"));
  readout->setStyleSheet(QStringLiteral("#tabletReadout { background: white; border-radius: 14px; }"));
  readout->setFixedHeight(48);
  auto* ro = new QVBoxLayout(readout);
  ro->setContentsMargins(12, 2, 12, 2);
  ro->addWidget(displayRow_);
  ro->addWidget(editingRow_);
  boxValue_->setFont(theme::font(theme::TextStyle::headlineSmall));
  kc->addWidget(readout);
  kc->addSpacing(8);
  kc->addWidget(grid_);
  kc->addSpacing(8);
  keyRows_ = new QWidget;
  auto* rows = new QGridLayout(keyRows_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(6);
  clearKey_ = new KeypadKey(QString());
  clearKey_->setObjectName(QStringLiteral("keyClear"));
  clearKey_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  connect(clearKey_, &QAbstractButton::clicked, this, &KeypadEntryScreen::clearTyped);
  // The last column from top to bottom: backspace beside 7 8 9, the rupee key beside 4 5 6, the
  // bag key beside 1 2 3 and clear beside the bottom row.
  KeypadKey* ends[4] = {backKey_, rupee_, bag_, clearKey_};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) rows->addWidget(digitKeys_[static_cast<size_t>(r * 3 + c)], r, c);
    rows->addWidget(ends[r], r, 3);
  }
  kc->addWidget(keyRows_);
  layoutTablet();
}

// Does nothing on the phone or when a resize arrives before the panels exist. The heights are two
// and four rows of keys with gaps of 6: for a key of 54 that is 114 and 234. With the readout's 48
// and two spacings of 8 this makes 412, inside the band of 418. The row heights and the band must
// use the same truncated k.
void KeypadEntryScreen::layoutTablet() {
  if (!tablet_ || !billColumn_) return;
  const TabletMetrics m = tabletMetrics(size());
  const int k = static_cast<int>(m.k);
  billColumn_->setGeometry(m.bill);
  sidePanel_->setGeometry(m.side);
  keysPanel_->setGeometry(m.keys);
  grid_->setFixedHeight(2 * k + 6);
  keyRows_->setFixedHeight(4 * k + 18);
}

void KeypadEntryScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutTablet();
}

// Only watches: each event is passed on to the base class, so the widgets still handle it
// themselves. Releases stand for taps on parts that are not buttons, and resizes start the fitting
// that depends on a width.
bool KeypadEntryScreen::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease) {
    if (o == figure_) tapFigure();
    else if (o == total_ || (totalBox_ && o == totalBox_)) toggleRounding();
    else if (o == lines_->widget() && (box_ || open_)) leaveBox();
  }
  if (o == farmerRow_ && e->type() == QEvent::Resize) fitFarmerRow();
  // Only the width counts, because fitRoundOff() changes the font and so possibly the height,
  // which would otherwise call it again.
  if (o == roundOff_ && e->type() == QEvent::Resize &&
      static_cast<QResizeEvent*>(e)->size().width() != static_cast<QResizeEvent*>(e)->oldSize().width())
    fitRoundOff();
  if (o == displayRow_ && e->type() == QEvent::Resize &&
      static_cast<QResizeEvent*>(e)->size().width() != static_cast<QResizeEvent*>(e)->oldSize().width())
    QTimer::singleShot(0, this, [this] {
      if (live()) refreshPanel();
    });
  if (o == grid_ && e->type() == QEvent::Resize) {
    // Clearing the key forces a rebuild at the new size. When several resizes come in a row, the
    // first posted call rebuilds the grid and the later ones find the key matching and return.
    gridKey_.clear();
    QTimer::singleShot(0, this, &KeypadEntryScreen::refreshGrid);
  }
  return QWidget::eventFilter(o, e);
}

// The way in for a full redraw. refreshLines() and refreshPanel() read the draft without testing
// live() themselves, so whoever calls them directly has to test it first, as the posted redraw in
// eventFilter() does.
void KeypadEntryScreen::refresh() {
  if (!live()) return;
  refreshBars();
  refreshLines();
  refreshPanel();
  refreshGrid();
}

void KeypadEntryScreen::refreshBars() {
  if (!live()) return;
  const AppLocalizations& t = l10nOf(this);
  const auto fc = fmtOf(this);
  const PurchaseDraft& D = d();
  const LedgerState& L = ledger_.state();
  editBar_->setVisible(D.billId.has_value());
  editText_->setText(t.editPurchase() + (D.date ? QStringLiteral(" · ") + format::dayLabel(fc, *D.date) : QString()));
  cancelEdit_->setText(t.cancel());
  const Party* party = L.party(D.partyId);
  QString who = t.walkIn();
  if (party) {
    who = qs(party->name);
    if (!party->place.empty()) who += QStringLiteral(" (") + qs(party->place) + QLatin1Char(')');
  }
  // The full text is kept apart from the button, which may hold a cut version; fitFarmerRow()
  // measures and cuts from this one.
  farmerText_ = who;
  fitFarmerRow();
  farmerRow_->setIcon(icons::icon(party ? purchase_glyphs::person : purchase_glyphs::payments, theme::ink, 22));
  // A draft without a date counts as today, and so does one dated today. Only another day gives
  // the amber icon and shows the date in place of "today".
  const bool otherDay = D.date && !onSameDay(*D.date, DateTime::now());
  dateButton_->setIcon(icons::icon(otherDay ? kEditCalendarGlyph : kCalendarGlyph,
                                   otherDay ? theme::oweAmber : theme::ink, 22));
  dateButton_->setToolTip(otherDay ? format::fmtDate(fc, *D.date) : t.today());
  dateButton_->setProperty("otherDay", otherDay);
  newSale_->setToolTip(t.newSale());
  if (tablet_) {
    dateButton_->setText(otherDay ? format::fmtDate(fc, *D.date) : t.today());
    newSale_->setText(t.sale());
    const QString chip = QStringLiteral("QToolButton { border-radius: 20px; padding: 0 14px; border: 1px solid %1; "
                                        "background: %2; color: #1A1A1A; }");
    dateButton_->setStyleSheet(otherDay ? chip.arg(QStringLiteral("#D97706"), QStringLiteral("#FEF3C7"))
                                        : chip.arg(QStringLiteral("#E4E6EA"), QStringLiteral("white")));
    newSale_->setStyleSheet(chip.arg(QStringLiteral("#E4E6EA"), QStringLiteral("white")));
    newSale_->setIcon(icons::icon(kNorthEastGlyph, theme::ink, 18));
  }
  if (editGap_) editGap_->setVisible(D.billId.has_value());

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
                                false, kHistoryGlyph);
      chip->setObjectName(QStringLiteral("hint") + qs(itemId));
      chip->setFocusPolicy(Qt::NoFocus);
      // The copies are for the click handler, which runs long after the list of hints has gone.
      const std::string id = itemId;
      const int64_t r = rate;
      connect(chip, &QAbstractButton::clicked, this, [this, id, r] {
        // Looked up at the time of the click, since the selection may have changed since the chip
        // was drawn. A hint is applied only to a selected line of the same item; otherwise the tap
        // is refused and the draft stays as it was.
        const DraftLine* l = selectedLine();
        if (!live() || !l || l->itemId != id) {
          reject();
          return;
        }
        click();
        LineEdit e;
        e.rate = format::moneyField(r).toStdString();
        draft_->updateLine(l->id, e);
      });
      row->addWidget(chip);
    }
    row->addStretch(1);
    hints_->setWidget(host);
  }
  undoBar_->setVisible(undoRemoveShown());
  undoText_->setText(t.kpLineRemoved());
  undoButton_->setText(t.undo());
}

// Cuts the name to the button's width and offers the whole of it as a tooltip only when it was
// cut. With a width of 300 and an icon of 16 the room is 300 - 16 - 16 - 10 = 258. The padding is
// the one in the style sheet set in build(), so the two must change together. Before the first
// layout the room can be negative, hence the limit at 0.
void KeypadEntryScreen::fitFarmerRow() {
  // The padding is 8 a side, then the icon and its gap.
  const int room = farmerRow_->width() - 16 - farmerRow_->iconSize().width() - 10;
  const QFontMetrics fm(farmerRow_->font());
  const bool fits = fm.horizontalAdvance(farmerText_) <= room;
  farmerRow_->setText(fits ? farmerText_ : fm.elidedText(farmerText_, Qt::ElideRight, std::max(0, room)));
  farmerRow_->setToolTip(fits ? QString() : farmerText_);
}

// Tries the full size and then steps of 5 percent down to 80: a font of 20 points is tried at 20,
// 19, 18, 17 and 16. If the text is still too wide at the smallest, it is cut and the whole goes
// into the tooltip. It works from the kept font and text, not from the label's own, so a wider
// label gets both back in full.
void KeypadEntryScreen::fitRoundOff() {
  if (tablet_ || roundOffText_.isEmpty()) return;
  const int room = roundOff_->contentsRect().width();
  QFont f = roundOffFont_;
  // The small allowance makes sure the step at 0.8 is tried, as repeated subtraction of 0.05 may
  // end up a hair below it.
  for (double s = 1.0; s >= 0.8 - 1e-9; s -= 0.05) {
    f.setPointSizeF(roundOffFont_.pointSizeF() * s);
    if (QFontMetrics(f).horizontalAdvance(roundOffText_) <= room) break;
  }
  roundOff_->setFont(f);
  const QFontMetrics fm(f);
  const bool fits = fm.horizontalAdvance(roundOffText_) <= room;
  roundOff_->setText(fits ? roundOffText_ : fm.elidedText(roundOffText_, Qt::ElideRight, std::max(0, room)));
  roundOff_->setToolTip(fits ? QString() : roundOffText_);
}

// Remakes the rows from the draft, so a row keeps no state of its own between draws: selection,
// open fields and the chosen box come from selected_, open_ and box_.
void KeypadEntryScreen::refreshLines() {
  const AppLocalizations& t = l10nOf(this);
  const auto fc = fmtOf(this);
  const PurchaseDraft& D = d();
  const LedgerState& L = ledger_.state();
  // Rows are remade on each change; old ones go once their events are done.
  for (int i = linesBox_->count() - 1; i >= 0; --i) {
    QWidget* w = linesBox_->itemAt(i)->widget();
    if (w && w != noLines_) {
      linesBox_->removeWidget(w);
      w->hide();
      w->deleteLater();
    }
  }
  noLines_->setVisible(D.lines.empty());
  noLines_->setText(showErrors_ ? t.addAtLeastOneItem() : t.kpTypeKgThenItem());
  theme::apply(noLines_, theme::TextStyle::bodyMedium, showErrors_ ? theme::error : theme::muted);
  // Rates are compared as of the bill's own date, so an older bill is measured against that day's
  // rate and not today's.
  const DateTime day = D.date ? *D.date : DateTime::now();
  int at = 0;
  for (const DraftLine& l : D.lines) {
    const int64_t id = l.id;
    const Item* item = L.item(l.itemId);
    const MarketRate* market = rateOn(l.itemId, L.rates(), day);
    // Marks a rate that differs from the market's: 22.00 on the line against 21.50 on that day
    // turns blue. An invalid rate, or an item with no market rate for the day, is not marked as
    // changed.
    const bool rateChanged = l.validRate() && market && market->rate != l.ratePaise();
    auto* frame = new LineRowFrame;
    const bool sel = selected_ == id;
    // The style sheets below select the row by this name, so both must match. A selected row loses
    // its id from the name, which is why the id is also set as a property.
    frame->setObjectName(sel ? QStringLiteral("selectedLine") : QStringLiteral("line%1").arg(id));
    frame->setProperty("lineId", QVariant::fromValue<qlonglong>(id));
    if (tablet_) {
      frame->setStyleSheet(sel ? QStringLiteral("QFrame#selectedLine { background: #F0F1F3; border: 1px solid #7C818B; "
                                                "border-radius: 14px; }")
                               : QStringLiteral("QFrame#line%1 { background: white; border: 1px solid #E4E6EA; "
                                                "border-radius: 14px; }").arg(id));
    } else {
      frame->setStyleSheet(sel ? QStringLiteral("QFrame#selectedLine { background: #F0F1F3; border-left: 3px solid #1A1A1A; }")
                               : QString());
    }
    // The handlers hold the id and not the line, because the draft's lines may have changed or
    // gone by the time of the tap.
    frame->onTap = [this, id] { selectLine(id); };
    frame->onSwipe = [this, id] { removeLine(id); };
    frame->onHold = [this, id] { openLineForm(id); };
    auto* fc2 = new QVBoxLayout(frame);
    fc2->setContentsMargins(12, 6, 8, 6);
    fc2->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->addWidget(new RoundIcon(kScaleGlyph, 32, l.isValid() ? QColor() : theme::error));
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
    auto* rate = new QLabel(l.validRate() ? format::money(l.ratePaise()) + QStringLiteral("/") + t.kgUnit()
                                          : t.kpNoRate());
    rate->setObjectName(QStringLiteral("lineRate%1").arg(id));
    rate->setAlignment(Qt::AlignRight);
    theme::apply(rate, theme::TextStyle::bodySmall,
                 !l.validRate() ? theme::error : rateChanged ? QColor(0x1D, 0x4E, 0xD8) : theme::muted);
    right->addWidget(rate);
    row->addLayout(right);
    const bool isOpen = open_ == id;
    auto* toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("lineToggle%1").arg(id));
    toggle->setAutoRaise(true);
    toggle->setFocusPolicy(Qt::NoFocus);
    toggle->setIcon(icons::icon(isOpen ? purchase_glyphs::expandLess : purchase_glyphs::expandMore, theme::ink, 22));
    toggle->setToolTip(isOpen ? t.kpHideFields() : t.kpShowFields());
    // The change waits until the click has been handled, as it can remake the rows and with them
    // this button.
    connect(toggle, &QToolButton::clicked, this, [this, id] { QTimer::singleShot(0, this, [this, id] { toggleOpen(id); }); });
    row->addWidget(toggle);
    fc2->addLayout(row);
    if (isOpen) {
      auto* fields = new QWidget;
      fields->setObjectName(QStringLiteral("lineFields%1").arg(id));
      auto* fr = new QHBoxLayout(fields);
      fr->setContentsMargins(0, 0, 0, 0);
      fr->setSpacing(6);
      struct FieldBox { Box box; const char* name; QString label, value; bool error, changed; };
      // What each box shows, whether its value is invalid and whether it departs from the usual.
      // The bag box shows the typed text once it has been edited and the rule's weight until then.
      // The weight box has nothing to depart from, so it is not marked as changed.
      const std::vector<FieldBox> boxes{
          {Box::kg, "kg", t.kgUnit(), qs(l.kg), !l.validKg(), false},
          {Box::bag, "bag", t.kpBagKg(), l.bagEdited() ? qs(l.bag) : format::qty(l.ruleBag), !l.validBag(), l.bagEdited()},
          {Box::rate, "rate", t.kpRatePerKg(), l.rate.empty() ? QString() : QString::fromUtf8("\u20B9") + qs(l.rate),
           !l.validRate(), rateChanged}};
      for (const FieldBox& s : boxes) {
        // box_ refers to the selected line alone, so both tests are needed. The bar added to the
        // value stands for the cursor.
        const bool active = sel && box_ == s.box;
        auto* b = new FieldBoxButton(s.label, s.value + (active ? QStringLiteral("|") : QString()));
        b->setObjectName(QStringLiteral("box") + QString::fromLatin1(s.name) + QString::number(id));
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedHeight(36);
        // The three colours rank the states differently. The border puts active first, then error,
        // then changed, while fill and ink put error first. A box being typed into with a bad
        // value thus has the dark border, the red tint and red ink, so both facts stay visible.
        const QString border = active ? QStringLiteral("2px solid #1A1A1A")
                               : s.error ? QStringLiteral("2px solid #DC2626")
                               : s.changed ? QStringLiteral("1px solid #1D4ED8")
                                           : QStringLiteral("1px solid #E4E6EA");
        const QString fill = s.error ? QStringLiteral("#FEF2F2") : (!s.changed || active) ? QStringLiteral("white")
                                                                                          : QStringLiteral("#EFF6FF");
        const QString ink = s.error ? QStringLiteral("#DC2626") : s.changed ? QStringLiteral("#1D4ED8")
                                                                            : QStringLiteral("#1A1A1A");
        b->setStyleSheet(QStringLiteral("QPushButton { border: %1; background: %2; color: %3; border-radius: 8px; }")
                             .arg(border, fill, ink));
        b->setProperty("ink", QColor(ink));
        b->setProperty("error", s.error);
        b->setProperty("changed", s.changed);
        b->setProperty("active", active);
        const Box which = s.box;
        connect(b, &QPushButton::clicked, this,
                [this, id, which] { QTimer::singleShot(0, this, [this, id, which] { pickBox(id, which); }); });
        fr->addWidget(b);
      }
      fc2->addWidget(fields);
    }
    // Counting up from 0 keeps the draft's order and pushes noLines_ and the stretch down behind
    // the rows.
    linesBox_->insertWidget(at++, frame);
  }
}

// Draws the figure, the totals, the chips and Save. A chosen box swaps the display row for the
// editing row. Otherwise the figure shows the total being typed, else the part payment, else the
// weight, and the widget before it is picked in the same order, so the two have to be kept in
// step.
void KeypadEntryScreen::refreshPanel() {
  const AppLocalizations& t = l10nOf(this);
  const PurchaseDraft& D = d();
  const LedgerState& L = ledger_.state();
  const PaidMode mode = paidModeOf(D);
  const DraftLine* bl = boxLine();
  displayRow_->setVisible(!bl);
  editingRow_->setVisible(bl != nullptr);
  if (bl) {
    const Item* item = L.item(bl->itemId);
    const QString name = item ? format::itemName(fmtOf(this), *item) : QStringLiteral("?");
    QString value, unit;
    // box_ is read without a test, so boxLine() must return a line only while a box is chosen.
    switch (*box_) {
      case Box::rate: value = QString::fromUtf8("\u20B9") + qs(bl->rate); unit = t.kpRatePerKg(); break;
      case Box::bag: value = qs(bl->bag) + QLatin1Char(' ') + t.kgUnit(); unit = t.kpBagKg(); break;
      case Box::kg: value = qs(bl->kg) + QLatin1Char(' ') + t.kgUnit(); unit = t.kgUnit(); break;
    }
    boxValue_->setText(value);
    editingTag_->setText(t.kpEditing() + name + QStringLiteral(" · ") + unit);
    leaveBox_->setText(t.kpNew());
  }
  // What goes before the figure.
  while (QLayoutItem* it = displayLead_->takeAt(0)) {
    if (QWidget* w = it->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete it;
  }
  if (typingTotal_) {
    auto* chip = new PillChip(t.exact());
    chip->setObjectName(QStringLiteral("exactChip"));
    chip->setFocusPolicy(Qt::NoFocus);
    connect(chip, &QAbstractButton::clicked, this, [this] { QTimer::singleShot(0, this, &KeypadEntryScreen::exact); });
    displayLead_->addWidget(chip);
  } else if (paying() && D.restChoice()) {
    const QString x = format::money(D.rest());
    auto* chip = new PillChip(D.keepPending ? t.pending() + QLatin1Char(' ') + x : t.kpRoundOffSpace() + x,
                              !D.keepPending);
    chip->setObjectName(QStringLiteral("restChoice"));
    chip->setFocusPolicy(Qt::NoFocus);
    connect(chip, &QAbstractButton::clicked, this, [this] {
      // Posted because changing the draft can redraw the panel and remove this chip during its own
      // click. The draft is tested and keepPending read only when the call runs, so it flips the
      // value of that moment.
      QTimer::singleShot(0, this, [this] {
        if (!live()) return;
        click();
        draft_->setKeepPending(!d().keepPending);
      });
    });
    displayLead_->addWidget(chip);
  } else if (!ratesMissing(L.items(), L.rates(), DateTime::now()).empty()) {
    auto* b = new QPushButton(icons::icon(0xe88e, theme::muted, 16), QString());
    b->setObjectName(QStringLiteral("ratesNotSet"));
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setStyleSheet(QStringLiteral("color: #7C818B; font-size: 11px;"));
    // The font size of the style sheet takes effect when the button is polished. Measured before
    // that, the text would be broken into lines for a different font.
    b->ensurePolished();
    // At most two lines in half the row, the figure keeping the rest.
    const int room = std::max(80, displayRow_->width() / 2 - 16 - 4 - 12);
    const QString shown = twoLines(b->fontMetrics(), t.kpRatesNotSet(), room);
    b->setText(shown);
    b->setProperty("fullText", t.kpRatesNotSet());
    if (shown != t.kpRatesNotSet()) b->setToolTip(t.kpRatesNotSet());
    connect(b, &QPushButton::clicked, this, [this] {
      if (gen_.screens().showTodaysRates) gen_.screens().showTodaysRates(this, gen_, true);
    });
    displayLead_->addWidget(b);
  }
  if (typingTotal_) {
    // Until something is typed the bill's present total is shown, so entering this mode does not
    // blank the figure.
    figure_->setText(t.total() + QStringLiteral(" \u20B9") + (typedTotal_.isEmpty() ? format::moneyField(D.total()) : typedTotal_) +
                     QStringLiteral("|"));
    unit_->clear();
  } else if (paying()) {
    figure_->setText(t.paid() + QString::fromUtf8(" \u20B9") + qs(D.paid) + QStringLiteral("|"));
    unit_->clear();
  } else {
    figure_->setText(typed_ + QStringLiteral("|"));
    unit_->setText(t.kgUnit());
  }
  newLineBadge_->setText(t.kpNewLine());
  newLineBadge_->setVisible(tablet_ && !typingTotal_ && !paying() && !bl);

  QString owed;
  // An overpayment is named first; the pending amount is shown only when there is none and the
  // bill is not marked as paid in full.
  if (D.extra() > 0) owed = t.extraToBalance(format::money(D.extra()));
  else if (mode != PaidMode::full) owed = t.pending() + QLatin1Char(' ') + format::money(D.pending());
  if (tablet_) {
    summary_->setText(owed);
    summary_->setVisible(!owed.isEmpty());
    netLabel_->setText(t.kpNetWt());
    netValue_->setText(format::kg(fmtOf(this), D.totalKg()));
    totalLabel_->setText(t.kpBillTotal());
    totalBox_->setStyleSheet(typingTotal_ ? QStringLiteral("#keypadTotal { background: #F0FDF4; border: 2px solid #1A1A1A; "
                                                           "border-radius: 14px; }")
                                          : QStringLiteral("#keypadTotal { background: #F0FDF4; border: 1px solid #16A34A; "
                                                           "border-radius: 14px; }"));
    totalBox_->setProperty("totalMode", typingTotal_);
    accountGap_->setVisible(mode != PaidMode::later);
    clearKey_->setText(t.kpClear());
  } else {
    static_cast<FitLabel*>(summary_)->setText(format::kg(fmtOf(this), D.totalKg()) +
                                              (owed.isEmpty() ? QString() : QStringLiteral(" · ") + owed));
  }
  roundOff_->setValues(D.roundOff(), D.roundOffReset);
  if (!tablet_) {
    // Read after setValues() and before the fit, as fitRoundOff() may put a cut text into the
    // label. Taken later, the cut text would be kept as if it were the whole.
    roundOffText_ = roundOff_->text();
    fitRoundOff();
  }
  total_->setAmount(D.total());
  QString label = t.full();
  if (mode == PaidMode::later) label = t.kpLater();
  if (mode == PaidMode::part) {
    label = t.kpPart();
    // With nothing typed yet the chip has just the word. An amount that cannot be read is shown as
    // 0 here, while validPaid() decides about the warning colour.
    if (!D.paid.empty()) label += QLatin1Char(' ') + format::money(parseMoney(D.paid).value_or(0));
  }
  paidChip_->setLabel(label);
  paidChip_->setSelected(mode != PaidMode::full);
  accountChip_->setVisible(mode != PaidMode::later);
  accountChip_->setRows(D.paidWith);
  save_->setText(t.save());
  // The payment is bad when the paid amount is not valid or cannot be split over the chosen
  // accounts. Save turns red for it only once showErrors_ is set, so a half-typed amount does not
  // look like a mistake.
  const bool payBad = !D.validPaid() || !splitRows(D.paidAmount(), D.paidWith);
  const bool red = showErrors_ && payBad;
  save_->setProperty("error", red);
  save_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 12px; padding: 0 16px; "
                                      "font-weight: 600; }")
                           .arg(red ? QStringLiteral("#DC2626") : QStringLiteral("#1A1A1A")));
  // Has to come after the chips' labels and visibility and Save's text are set, as it measures
  // them; a change of text alone does not resize the row and so would not start a fit. On the
  // tablet there is no footer row.
  if (footerRow_) static_cast<FooterRow*>(footerRow_)->fit();
  bag_->setText(t.kpBag());
  backKey_->setAccessibleName(t.kpBackspace());
  rupee_->setAccessibleName(t.kpSetRate());
}

// Rebuilds the item keys only when something they show has changed. The key joins the grid's size
// with each item's id and name in order, so a change of language or order counts, while an
// ordinary draft change leaves the keys and the scroll position alone.
void KeypadEntryScreen::refreshGrid() {
  if (!live()) return;
  const LedgerState& L = ledger_.state();
  const std::vector<Item> items = keypadItems(L.items(), L.purchaseCounts());
  const auto fc = fmtOf(this);
  QString key = QString::number(grid_->width()) + QLatin1Char('/') + QString::number(grid_->height());
  for (const Item& i : items) key += QLatin1Char('|') + qs(i.id) + QLatin1Char(':') + format::itemName(fc, i);
  if (key == gridKey_) return;
  gridKey_ = key;
  const int n = static_cast<int>(items.size());
  // Phone: 3 rows in pages two columns wide, 4 apart; tablet: 2 rows in pages three wide, 6 apart.
  const int rowsN = tablet_ ? 2 : 3, pageW = tablet_ ? 3 : 2, gap = tablet_ ? 6 : 4;
  const int cols = tablet_ ? tabletGridColumns(n) : keypadGridColumns(n);
  const int W = std::max(40, grid_->viewport()->width());
  const int H = std::max(30, grid_->viewport()->height());
  // With more than one page the columns are narrowed so that part of the next one shows as a sign
  // to scroll. On a phone grid 140 wide the spare width is 136: one page has columns of 68,
  // several have 136 / 2.3 = 59, leaving 14 pixels of the third column in view.
  const double spare = W - gap * (pageW - 1);
  const int colW = static_cast<int>(cols > pageW ? spare / (pageW + 0.3) : spare / pageW);
  const int rowH = (H - gap * (rowsN - 1)) / rowsN;
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("itemGridHost"));
  // With no items the contents take the visible width, so the size does not depend on a column
  // count for an empty list.
  host->resize(n == 0 ? W : cols * colW + (cols - 1) * gap, H);
  for (int c = 0; c < cols; ++c) {
    for (int r = 0; r < rowsN; ++r) {
      const int idx = tablet_ ? tabletGridIndex(c, r) : keypadGridIndex(c, r);
      // The loops run over whole columns, so the last cells may have no item and are left empty.
      if (idx >= n) continue;
      const Item& item = items[static_cast<size_t>(idx)];
      auto* k = new KeypadKey(nameLines(format::itemName(fc, item)), /*dark=*/true, std::nullopt, host);
      // The code is read without a test, so keypadItems() must return only items that have one.
      k->setObjectName(QStringLiteral("item") + qs(*item.code));
      k->setProperty("column", c);
      k->setProperty("row", r);
      k->setFont(theme::font(theme::TextStyle::labelMedium));
      k->setGeometry(c * (colW + gap), r * (rowH + gap), colW, rowH);
      const std::string id = item.id;
      connect(k, &QAbstractButton::clicked, this, [this, id] { addItem(id); });
    }
  }
  // More than one page scrolls sideways; the bar lets a mouse do it too.
  grid_->setHorizontalScrollBarPolicy(cols > pageW ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // setWidget() would delete the previous contents at once. Taking them out first lets them live
  // until the event loop, in case the click of one of their keys led here.
  if (QWidget* old = grid_->takeWidget()) old->deleteLater();
  grid_->setWidget(host);
}

}  // namespace kestrava
