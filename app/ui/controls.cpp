/*
 * Provides the small widgets that screens are assembled from: money and balance texts, cards,
 * rows, chips, keypad keys, and date and period pickers. Widgets with translated text set it again
 * on a LanguageChange event, mostly through a refresh() that the constructor and the setters also
 * use. Holds are timed by LongPress, an event filter that swallows the release after a long press
 * so that the widget's own tap does not follow. The two pickers open an Overlay, suspend until it
 * answers, and then check that the widget still exists before they use the answer. The period bar
 * and the language chip keep no choice of their own: a click goes to the cubit, and its changed
 * signal brings the new state back.
 */
#include "ui/controls.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include "domain/rows.h"
#include "l10n/app_localizations.h"
#include "logic/locale_cubit.h"
#include "logic/period_cubit.h"
#include "ui/app_window.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"

namespace kestrava {

format::FormatContext fmtOf(const QWidget* w) {
  return format::FormatContext::of(l10nOf(w).isMl() ? format::Lang::ml : format::Lang::en);
}

QString itemName(const QWidget* w, const Item& item) {
  return QString::fromStdString(l10nOf(w).isMl() ? item.nameMl : item.nameEn);
}

// The button comes back without a parent, so the caller has to put it in a layout or otherwise own
// it. An empty key leaves the object name unset.
QPushButton* makeButton(const QString& text, const char* kind, const QString& key) {
  auto* b = new QPushButton(text);
  b->setProperty("kind", kind);
  b->setFont(theme::font(theme::TextStyle::labelLarge));
  b->setCursor(Qt::PointingHandCursor);
  if (!key.isEmpty()) b->setObjectName(key);
  return b;
}

// ---- LongPress ----

LongPress::LongPress(QWidget* target) : QObject(target), target_(target), timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  timer_->setInterval(500);
  // Fires while the button is still held, so longPressed() comes before the release.
  connect(timer_, &QTimer::timeout, this, [this] {
    fired_ = true;
    emit longPressed();
  });
  target->installEventFilter(this);
}

// Returning false lets the target handle the event as usual; true stops it here.
bool LongPress::eventFilter(QObject* o, QEvent* e) {
  if (o != target_) return false;
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      // Clears a mark left by an earlier hold whose release did not arrive here, which would
      // otherwise swallow this press's release.
      fired_ = false;
      timer_->start();
      break;
    case QEvent::MouseButtonRelease:
      timer_->stop();
      // A release after 300 ms finds fired_ false and goes on to the target as an ordinary tap.
      // One after 700 ms is stopped, so the target's release handler does not run. A button that
      // misses its release would stay drawn as pressed, which is why it is raised by hand.
      if (fired_) {
        fired_ = false;
        // The hold was a long press; swallow the click.
        if (auto* b = qobject_cast<QAbstractButton*>(target_)) b->setDown(false);
        return true;
      }
      break;
    // Leaving ends a countdown that is still running, but does not undo a long press that has
    // already fired.
    case QEvent::Leave:
      timer_->stop();
      break;
    default:
      break;
  }
  return false;
}

// ---- AmountText ----

AmountText::AmountText(int64_t paise, QColor colour, theme::TextStyle style, Qt::Alignment alignment,
                       QWidget* parent)
    : QLabel(parent), paise_(paise) {
  setObjectName(QStringLiteral("amountText"));
  theme::apply(this, style, colour);
  // Keeps the full-size font. fit() starts from it each time, so the text can grow back when the
  // label widens or the amount gets shorter.
  base_ = font();
  setAlignment(alignment | Qt::AlignVCenter);
  setText(format::money(paise));
  // With the width ignored, a long amount does not push the layout wider; the label takes the
  // width it is given and fit() shrinks the text to it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void AmountText::setAmount(int64_t paise) {
  paise_ = paise;
  setText(format::money(paise));
  fit();
}

// A minimum width of 0 lets the layout squeeze the label. The height comes from the full-size
// font, so it does not change when the text is shrunk.
QSize AmountText::minimumSizeHint() const { return {0, QFontMetrics(base_).height()}; }

void AmountText::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  fit();
}

// Finds the largest font, in half-point steps down from the base, at which the text fits the
// width. From 24 points it tries 23.5, then 23, and so on, and stops at 4 even if the text is
// still too wide.
void AmountText::fit() {
  QFont f = base_;
  const int avail = contentsRect().width();
  // Before the first layout there may be no width, and shrinking to that would end at the smallest
  // font.
  if (avail <= 0) return;
  qreal pt = f.pointSizeF();
  while (pt > 4 && QFontMetrics(f).horizontalAdvance(text()) > avail) {
    pt -= 0.5;
    f.setPointSizeF(pt);
  }
  // Setting a font asks for a new layout, which may resize the label and call fit() again;
  // skipping an unchanged font stops that from repeating.
  if (f != font()) setFont(f);
}

// ---- BalanceText ----

BalanceText::BalanceText(int64_t balance, bool large, QWidget* parent)
    : QWidget(parent), balance_(balance), large_(large) {
  setObjectName(QStringLiteral("balanceText"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  amount_ = new QLabel(this);
  word_ = new QLabel(this);
  // A large balance is aligned left, a small one right.
  const Qt::Alignment a = large ? Qt::AlignLeft : Qt::AlignRight;
  amount_->setAlignment(a | Qt::AlignVCenter);
  word_->setAlignment(a | Qt::AlignVCenter);
  col->addWidget(amount_);
  col->addWidget(word_);
  refresh();
}

void BalanceText::setBalance(int64_t balance) {
  balance_ = balance;
  refresh();
}

// A positive balance is money owed to the user and a negative one is money the user owes, matching
// the words chosen in refresh().
QColor BalanceText::colour() const {
  if (balance_ > 0) return theme::owesGreen;
  if (balance_ < 0) return theme::oweAmber;
  return theme::muted;
}

QString BalanceText::amountText() const { return amount_->text(); }
QString BalanceText::wordText() const { return word_->text(); }

// The amount carries no sign, so the word and the colour tell the direction: 5000 and -5000 show
// the same figure, one with owesYou and one with youOwe. Zero shows a dash and the settled word.
// The theme is applied here too because the colour follows the balance.
void BalanceText::refresh() {
  const AppLocalizations& t = l10nOf(this);
  const QColor c = colour();
  theme::apply(amount_, large_ ? theme::TextStyle::displaySmall : theme::TextStyle::titleMedium, c);
  theme::apply(word_, large_ ? theme::TextStyle::labelLarge : theme::TextStyle::labelSmall, c);
  if (balance_ == 0) {
    amount_->setText(QString::fromUtf8("—"));
  } else {
    // The magnitude, without a sign; INT64_MIN has no positive counterpart.
    const int64_t mag = balance_ == INT64_MIN ? INT64_MAX : (balance_ < 0 ? -balance_ : balance_);
    amount_->setText(format::money(mag));
  }
  word_->setText(balance_ > 0 ? t.owesYou() : balance_ < 0 ? t.youOwe() : t.settled());
}

void BalanceText::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

// ---- AppCard ----

AppCard::AppCard(QWidget* child, int padding, QWidget* parent) : QFrame(parent) {
  setProperty("card", true);
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(padding, padding, padding, padding);
  // A null child is allowed; StatTile passes one and fills body() itself.
  if (child) body_->addWidget(child);
  // After a long press the filter swallows the release, so mouseReleaseEvent() is not reached and
  // no tapped() follows.
  auto* lp = new LongPress(this);
  connect(lp, &LongPress::longPressed, this, [this] {
    longFired_ = true;
    emit longPressed();
  });
}

void AppCard::setTappable(bool on) {
  tappable_ = on;
  setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AppCard::mouseReleaseEvent(QMouseEvent* e) {
  // Releasing outside the card cancels the tap, as with an ordinary button.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
  QFrame::mouseReleaseEvent(e);
}

// ---- ListRow ----

ListRow::ListRow(ListRowParts parts, QWidget* parent) : QWidget(parent) {
  // Lets the row take focus by Tab as well as by click, which keyPressEvent() needs in order to be
  // reached.
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(parts.dense ? 48 : 64);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(parts.padding);
  row->setSpacing(12);
  QWidget* leading = parts.leading;
  // A leading widget from the caller takes the icon's place, and then icon and iconColour go
  // unused. With neither given, the book icon is drawn.
  if (!leading) leading = new RoundIcon(parts.icon.value_or(icons::book), 44, parts.iconColour);
  row->addWidget(leading, 0, Qt::AlignVCenter);
  auto* col = new QVBoxLayout;
  col->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  title_ = new QLabel(parts.title);
  theme::apply(title_, theme::TextStyle::titleMedium);
  // A dense row keeps its title on one line and ignores its natural width, so a long title is cut
  // off and does not widen the row. Other rows wrap the title and grow taller.
  title_->setWordWrap(!parts.dense);
  if (parts.dense) title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titleRow->addWidget(title_, 1);
  // Adding the caller's widgets to the layout makes them children of this row, which then deletes
  // them. The same holds for the leading, subtitle and trailing widgets.
  if (parts.codeTag) titleRow->addWidget(parts.codeTag, 0, Qt::AlignVCenter);
  col->addLayout(titleRow);
  if (parts.subtitle) {
    // The subtitle's style is set here, over whatever the caller gave it.
    theme::apply(parts.subtitle, theme::TextStyle::bodySmall);
    col->addWidget(parts.subtitle);
  }
  row->addLayout(col, 1);
  if (parts.trailing) row->addWidget(parts.trailing, 0, Qt::AlignVCenter);
  auto* lp = new LongPress(this);
  connect(lp, &LongPress::longPressed, this, [this] {
    longFired_ = true;
    emit longPressed();
  });
}

void ListRow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
  QWidget::mouseReleaseEvent(e);
}

void ListRow::keyPressEvent(QKeyEvent* e) {
  // These keys act as a tap and are not passed on, so a parent widget does not react to the same
  // press.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
    emit tapped();
    return;
  }
  QWidget::keyPressEvent(e);
}

// ---- RoundIcon ----

RoundIcon::RoundIcon(char16_t glyph, int diameter, QColor colour, QWidget* parent)
    : QWidget(parent), glyph_(glyph), diameter_(diameter), colour_(colour.isValid() ? colour : theme::ink) {
  setFixedSize(diameter, diameter);
}

void RoundIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::fill);
  p.drawEllipse(rect());
  // The glyph takes half the diameter and is centred: in a circle of 44 it is 22 wide and starts
  // 11 from each edge.
  const int s = diameter_ / 2;
  p.drawPixmap((diameter_ - s) / 2, (diameter_ - s) / 2, icons::pixmap(glyph_, colour_, s));
}

// ---- StatTile ----

StatTile::StatTile(const QString& label, int64_t paise, char16_t glyph, QColor colour, bool large, bool compact,
                   QWidget* parent)
    : AppCard(nullptr, 16, parent) {
  // A zero amount is passed an invalid colour in place of the tile's own, so the accent colour
  // marks amounts other than zero. The icon keeps its colour either way.
  const QColor amountColour = paise == 0 ? QColor() : colour;
  auto* lab = new QLabel(label);
  lab->setWordWrap(true);
  // Caps the label at two lines plus 4 pixels, so a long translation cannot make the tile much
  // taller.
  lab->setMaximumHeight(QFontMetrics(theme::font(theme::TextStyle::labelMedium)).lineSpacing() * 2 + 4);
  // Compact is tested first and wins when large is set too. It leaves the icon out, so glyph goes
  // unused.
  if (compact) {
    theme::apply(lab, theme::TextStyle::labelMedium);
    amount_ = new AmountText(paise, amountColour, theme::TextStyle::headlineSmall);
    body()->addWidget(lab);
    body()->addWidget(amount_);
  } else if (large) {
    // The large layout puts the label and icon side by side above the amount; the default one
    // further down stacks icon, label and amount.
    theme::apply(lab, theme::TextStyle::titleSmall, theme::muted);
    auto* top = new QHBoxLayout;
    top->addWidget(lab, 1);
    top->addWidget(new RoundIcon(glyph, 40, colour));
    body()->addLayout(top);
    amount_ = new AmountText(paise, amountColour, theme::TextStyle::displaySmall);
    body()->addWidget(amount_);
  } else {
    theme::apply(lab, theme::TextStyle::labelMedium);
    body()->addWidget(new RoundIcon(glyph, 32, colour));
    body()->addWidget(lab);
    amount_ = new AmountText(paise, amountColour, theme::TextStyle::headlineSmall);
    body()->addWidget(amount_);
  }
}

// ---- Texts ----

EmptyState::EmptyState(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("emptyState"));
  setAlignment(Qt::AlignCenter);
  theme::apply(this, theme::TextStyle::bodyLarge, theme::muted);
  setText(l10nOf(this).noEntriesYet());
}

void EmptyState::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) setText(l10nOf(this).noEntriesYet());
  QLabel::changeEvent(e);
}

// Returns a widget without a parent, so the caller must place or own it.
QWidget* sliverEmptyCard(QMargins outer) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(outer);
  l->addWidget(new AppCard(new EmptyState, 24));
  return w;
}

ListHint::ListHint(std::optional<QString> text, QWidget* parent) : QLabel(parent), text_(std::move(text)) {
  setObjectName(QStringLiteral("listHint"));
  setAlignment(Qt::AlignCenter);
  setWordWrap(true);
  theme::apply(this, theme::TextStyle::bodySmall);
  // text_ stays empty when the caller gave no text, and that is how changeEvent() knows to fetch
  // the hint in the new language. A text from the caller is shown unchanged after a language
  // switch.
  setText(text_.value_or(l10nOf(this).listHint()));
}

void ListHint::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) setText(text_.value_or(l10nOf(this).listHint()));
  QLabel::changeEvent(e);
}

DayHeader::DayHeader(const QString& text, QWidget* parent) : QLabel(text, parent) {
  theme::apply(this, theme::TextStyle::labelMedium);
}

CodeTag::CodeTag(const QString& code, bool outlined, QWidget* parent) : QLabel(code, parent) {
  setObjectName(QStringLiteral("codeTag"));
  setFont(theme::font(theme::TextStyle::labelSmall));
  setStyleSheet(outlined ? QStringLiteral("QLabel { color: #1A1A1A; border: 1px solid #E4E6EA; border-radius: 6px; "
                                          "padding: 1px 6px; }")
                         : QStringLiteral("QLabel { color: #1A1A1A; background: #E4E6EA; border-radius: 6px; "
                                          "padding: 1px 6px; }"));
  // Keeps the tag at the size of its text, so the layout does not stretch its border or
  // background.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Gives null for an item with a missing or empty code. ListRow skips a null codeTag, so the result
// can be handed to it directly; a tag that is returned has no parent yet.
CodeTag* CodeTag::of(const Item& item) {
  if (!item.code || item.code->empty()) return nullptr;
  return new CodeTag(QString::fromStdString(*item.code));
}

// ---- RoundLetter ----

RoundLetter::RoundLetter(const QString& name, QWidget* parent) : QWidget(parent), letter_(letterOf(name)) {
  setFixedSize(44, 44);
}

// Takes the first character as a reader sees it, not the first code unit, so a letter keeps its
// combining marks and a surrogate pair is not split. "  rice" gives "R", and a blank name gives
// "?".
QString RoundLetter::letterOf(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("?");
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, trimmed);
  const qsizetype end = f.toNextBoundary();
  // If no boundary is found, the whole trimmed name is used.
  return trimmed.left(end > 0 ? end : trimmed.size()).toUpper();
}

void RoundLetter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::fill);
  p.drawEllipse(rect());
  p.setPen(theme::ink);
  p.setFont(theme::font(theme::TextStyle::titleMedium));
  p.drawText(rect(), Qt::AlignCenter, letter_);
}

// ---- PillChip ----

PillChip::PillChip(const QString& label, bool selected, std::optional<char16_t> glyph, std::optional<QString> codeTag,
                   QWidget* parent)
    : QAbstractButton(parent), selected_(selected), glyph_(glyph), codeTag_(std::move(codeTag)) {
  setText(label);
  setFont(theme::font(theme::TextStyle::labelLarge));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillChip::setSelected(bool on) {
  // The size does not depend on the selection, so a repaint is enough.
  selected_ = on;
  update();
}

void PillChip::setLabel(const QString& label) {
  setText(label);
  // The width follows the label, so the layout has to ask for the size again.
  updateGeometry();
  update();
}

// These widths must agree with the steps in paintEvent(), or the text or tag is cut off. 28 is the
// 14 pixels on each side, an icon adds 18 plus a gap of 6, and a tag adds a gap of 8 and 12 of
// inner padding. A label 50 wide gives 78, with an icon 102, and with a tag text 20 wide as well
// 142.
QSize PillChip::sizeHint() const {
  const QFontMetrics fm(font());
  int w = 28 + fm.horizontalAdvance(text());
  if (glyph_) w += 18 + 6;
  if (codeTag_) w += 8 + QFontMetrics(theme::font(theme::TextStyle::labelSmall)).horizontalAdvance(*codeTag_) + 12;
  return {w, std::max(40, fm.height() + 16)};
}

void PillChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor bg = selected_ ? theme::ink : theme::fill;
  const QColor fg = selected_ ? theme::onInk : theme::ink;
  // Half a pixel of inset keeps most of the focus outline inside the widget, where it is not
  // clipped.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(hasFocus() ? QPen(theme::muted, 1.5) : Qt::NoPen);
  p.setBrush(isDown() ? bg.darker(110) : bg);
  // A radius of half the height makes the ends full half circles.
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  // x is the left edge of the next part to draw, moving past the icon, the label and the gap
  // before the tag.
  qreal x = 14;
  if (glyph_) {
    p.drawPixmap(QPointF(x, (height() - 18) / 2.0), icons::pixmap(*glyph_, fg, 18));
    x += 24;
  }
  p.setPen(fg);
  p.setFont(font());
  const int tw = QFontMetrics(font()).horizontalAdvance(text());
  // The rectangle is 2 pixels wider than the measured text, so rounding does not cut the last
  // letter.
  p.drawText(QRectF(x, 0, tw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  x += tw + 8;
  if (codeTag_) {
    const QFont tf = theme::font(theme::TextStyle::labelSmall);
    const int cw = QFontMetrics(tf).horizontalAdvance(*codeTag_) + 12;
    const QRectF tr(x, (height() - 20) / 2.0, cw, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::tagGrey);
    p.drawRoundedRect(tr, 6, 6);
    p.setPen(theme::ink);
    p.setFont(tf);
    p.drawText(tr, Qt::AlignCenter, *codeTag_);
  }
}

// ---- TwoRowChips ----

TwoRowChips::TwoRowChips(const std::vector<QWidget*>& chips, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  row0_ = new QHBoxLayout;
  row1_ = new QHBoxLayout;
  for (auto* r : {row0_, row1_}) {
    r->setSpacing(8);
    r->setAlignment(Qt::AlignLeft);
  }
  // Chips alternate between the rows: of five, numbers 0, 2 and 4 go on top and 1 and 3 below.
  // Read column by column, they keep the caller's order.
  for (size_t i = 0; i < chips.size(); ++i) (i % 2 == 0 ? row0_ : row1_)->addWidget(chips[i]);
  // The stretch takes up the spare width, so the chips stay together on the left.
  row0_->addStretch();
  row1_->addStretch();
  col->addLayout(row0_);
  col->addLayout(row1_);
  setWidget(inner);
  // The 16 extra pixels leave room for the horizontal scroll bar, which otherwise would take its
  // height from the rows when the chips are too wide.
  setMinimumHeight(inner->sizeHint().height() + 16);
}

// ---- KeypadKey ----

KeypadKey::KeypadKey(const QString& text, bool dark, std::optional<char16_t> glyph, QWidget* parent)
    : QAbstractButton(parent), dark_(dark), glyph_(glyph) {
  setText(text);
  setFont(theme::font(theme::TextStyle::titleLarge));
  // Pressing a key must not take the focus away from the widget that has it.
  setFocusPolicy(Qt::NoFocus);
  // A held key emits longPressed() and then no clicked(), because the filter swallows the release.
  auto* lp = new LongPress(this);
  connect(lp, &LongPress::longPressed, this, &KeypadKey::longPressed);
}

void KeypadKey::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor bg = dark_ ? theme::ink : theme::fill;
  const QColor fg = dark_ ? theme::onInk : theme::ink;
  p.setPen(Qt::NoPen);
  p.setBrush(isDown() ? bg.darker(115) : bg);
  p.drawRoundedRect(rect(), 16, 16);
  // A glyph is drawn in place of the text, not beside it.
  if (glyph_) {
    p.drawPixmap((width() - 24) / 2, (height() - 24) / 2, icons::pixmap(*glyph_, fg, 24));
  } else {
    p.setPen(fg);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
  }
}

// ---- RoundOffLine ----

RoundOffLine::RoundOffLine(int64_t roundOff, bool reset, theme::TextStyle style, QWidget* parent)
    : QLabel(parent), roundOff_(roundOff), reset_(reset) {
  theme::apply(this, style);
  refresh();
}

void RoundOffLine::setValues(int64_t roundOff, bool reset) {
  roundOff_ = roundOff;
  reset_ = reset;
  refresh();
}

// A round-off other than zero comes first, so with -50 and reset both set, the amount line is
// shown. The reset note appears when the round-off is zero, and with neither the label is emptied
// and hidden. The object name changes along with the case, so looking the label up by name finds
// it only in that state.
void RoundOffLine::refresh() {
  const AppLocalizations& t = l10nOf(this);
  if (roundOff_ != 0) {
    setObjectName(QStringLiteral("roundOffLine"));
    setText(t.roundOffLine(format::signedMoney(roundOff_)));
    setVisible(true);
  } else if (reset_) {
    setObjectName(QStringLiteral("roundOffReset"));
    setText(t.roundOffReset());
    setVisible(true);
  } else {
    setObjectName(QString());
    setText(QString());
    setVisible(false);
  }
}

void RoundOffLine::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QLabel::changeEvent(e);
}

// ---- RestChoice ----

RestChoice::RestChoice(int64_t rest, bool pending, std::function<void(bool)> onChoice, QWidget* parent)
    : QScrollArea(parent), rest_(rest), pending_(pending) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  label_ = new QLabel;
  theme::apply(label_, theme::TextStyle::labelMedium);
  // The two chips start from opposite values of pending, so exactly one of them is selected.
  roundOff_ = new PillChip(QString(), !pending);
  roundOff_->setObjectName(QStringLiteral("restRoundOff"));
  pendingChip_ = new PillChip(QString(), pending);
  pendingChip_->setObjectName(QStringLiteral("restPending"));
  // A click reports the choice, false for rounding off and true for pending, and leaves the chips
  // as they are. Showing the new choice is up to whoever receives the call.
  connect(roundOff_, &QAbstractButton::clicked, this, [onChoice] { if (onChoice) onChoice(false); });
  connect(pendingChip_, &QAbstractButton::clicked, this, [onChoice] { if (onChoice) onChoice(true); });
  row->addWidget(label_);
  row->addWidget(roundOff_);
  row->addWidget(pendingChip_);
  row->addStretch();
  setWidget(inner);
  refresh();
  // Measured after refresh(), when the label and chips have their texts.
  setMinimumHeight(inner->sizeHint().height() + 4);
}

void RestChoice::refresh() {
  const AppLocalizations& t = l10nOf(this);
  label_->setText(t.rest(format::money(rest_)));
  roundOff_->setLabel(t.roundOff());
  pendingChip_->setLabel(t.pending());
}

void RestChoice::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QScrollArea::changeEvent(e);
}

// ---- DateField ----

DateField::DateField(const QDateTime& date, std::function<void(const QDateTime&)> onChange, QWidget* parent)
    : QFrame(parent), date_(date), onChange_(std::move(onChange)) {
  setObjectName(QStringLiteral("dateField"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // The selectors name the object, so the background and border do not spread to the labels
  // inside. They stop matching if the object name is changed.
  setStyleSheet(QStringLiteral("QFrame#dateField { background: #F0F1F3; border-radius: 14px; }"
                               "QFrame#dateField:focus { border: 1px solid #1A1A1A; }"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 8, 14, 8);
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  label_ = new QLabel;
  theme::apply(label_, theme::TextStyle::labelSmall);
  value_ = new QLabel;
  theme::apply(value_, theme::TextStyle::bodyLarge);
  col->addWidget(label_);
  col->addWidget(value_);
  row->addLayout(col, 1);
  auto* icon = new QLabel;
  icon->setPixmap(icons::pixmap(icons::calendar, theme::ink, 20));
  row->addWidget(icon);
  refresh();
}

// Changes what is shown without calling onChange_, which is kept for days picked by the user.
void DateField::setDate(const QDateTime& date) {
  date_ = date;
  refresh();
}

// Joins the chosen day to the time of now, in whole seconds. If now is 14:30:12.345, the result is
// 14:30:12.000 on that day, so entries made on one day still sort by the time they were made.
QDateTime DateField::pickedAt(const QDate& day, const QDateTime& now) {
  const QTime t = now.time();
  return QDateTime(day, QTime(t.hour(), t.minute(), t.second()));
}

void DateField::refresh() {
  label_->setText(l10nOf(this).date());
  value_->setText(format::fmtDate(fmtOf(this), DateTime::localFromMillis(date_.toMSecsSinceEpoch())));
}

void DateField::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QFrame::changeEvent(e);
}

void DateField::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) openPicker();
  QFrame::mouseReleaseEvent(e);
}

void DateField::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
    openPicker();
    return;
  }
  QFrame::keyPressEvent(e);
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle.
void DateField::openPicker() { pick(); }

// Runs the whole pick, from opening the calendar to reporting the day. A dismissed calendar or a
// day outside the limits changes nothing and calls nobody.
QCoro::Task<> DateField::pick() {
  // The field may be destroyed while the calendar is open, so it is watched from before the wait
  // and tested after it.
  QPointer<DateField> self(this);
  const QDateTime now = QDateTime::currentDateTime();
  auto* cal = new QCalendarWidget;
  cal->setObjectName(QStringLiteral("datePicker"));
  const QDate first(2020, 1, 1);
  const QDate last = now.addDays(365).date();
  // Widen the range so the current value is never clamped silently.
  const QDate current = date_.date();
  cal->setDateRange(std::min(first, current), std::max(last, current));
  cal->setSelectedDate(current);
  cal->setGridVisible(false);
  cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  Overlay* o = Overlay::show(this, cal, Overlay::Placement::dialog, 360);
  // activated covers Enter and double click, clicked a single click; either one ends the pick.
  // Both connections end with the overlay.
  connect(cal, &QCalendarWidget::activated, o, [o](const QDate& d) { o->finish(d); });
  connect(cal, &QCalendarWidget::clicked, o, [o](const QDate& d) { o->finish(d); });
  const QVariant answer = co_await Overlay::answer(o);
  if (!self || !answer.isValid()) co_return;
  const QDate day = answer.toDate();
  // The calendar may have been widened to show an old value, so days outside the normal limits can
  // be clicked. If the field holds a day in 2018, the calendar opens on it, but clicking it or
  // another day before 2020 is ignored.
  if (day < first || day > last) co_return;
  // The clock is read again because the calendar may have been open for some time.
  const QDateTime picked = pickedAt(day, QDateTime::currentDateTime());
  date_ = picked;
  refresh();
  // Called last, when the field already holds and shows the new value; nothing of the field is
  // used after it.
  if (onChange_) onChange_(picked);
}

// ---- LanguageChip ----

LanguageChip::LanguageChip(LocaleCubit& locale, QWidget* parent)
    : PillChip(QString(), false, icons::translate, std::nullopt, parent), locale_(&locale) {
  setObjectName(QStringLiteral("languageChip"));
  connect(this, &QAbstractButton::clicked, this, [this] {
    // The label is not changed here; the cubit's changed signal calls refresh().
    if (locale_ && !locale_->isClosed()) locale_->toggle();
  });
  connect(&locale, &StateHolderBase::changed, this, &LanguageChip::refresh);
  refresh();
}

void LanguageChip::refresh() {
  if (!locale_) return;
  // The language is read from the cubit and not from the widget, so the label is right even if the
  // LanguageChange event has not arrived yet. It names the other language, the one a click
  // switches to.
  const bool ml = locale_->state().locale == QLatin1String("ml");
  setLabel(appLocalizations(ml).otherLanguageName());
}

void LanguageChip::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  PillChip::changeEvent(e);
}

// ---- PeriodBar ----

namespace {

// The order is shared with kPeriodKeys and with the labels in refresh(), and index 3 is the custom
// period that gets the icon. A change in one place has to be made in the others.
const PeriodType kPeriodTypes[] = {PeriodType::today, PeriodType::week, PeriodType::month, PeriodType::custom,
                                   PeriodType::all};
const char* kPeriodKeys[] = {"periodToday", "periodWeek", "periodMonth", "periodCustom", "periodAll"};

QDate qdateOf(const DateTime& t) {
  const CivilTime c = t.toLocal().civil();
  return QDate(static_cast<int>(c.year), c.month, c.day);
}

// Turns an exclusive range end into the last day inside the range. It steps by calendar day and
// not by 24 hours, so a change of clocks does not shift it. On the first of a month it passes day
// 0 and relies on DateTime::local() to carry that into the month before.
DateTime dayBefore(const DateTime& t) {
  const CivilTime c = t.toLocal().civil();
  return DateTime::local(c.year, c.month, c.day - 1);
}

}  // namespace

PeriodBar::PeriodBar(PeriodCubit& period, QMargins outer, QWidget* parent) : QWidget(parent), period_(&period) {
  setObjectName(QStringLiteral("periodBar"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(outer);
  col->setSpacing(6);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  for (int i = 0; i < 5; ++i) {
    auto* chip = new PillChip(QString(), false, i == 3 ? std::optional<char16_t>(icons::dateRange) : std::nullopt);
    chip->setObjectName(QString::fromLatin1(kPeriodKeys[i]));
    const PeriodType type = kPeriodTypes[i];
    connect(chip, &QAbstractButton::clicked, this, [this, type] {
      if (!period_ || period_->isClosed()) return;
      // The custom period needs two dates first, so it opens the picker, and the cubit is told
      // when they are saved. The other types are selected at once.
      if (type == PeriodType::custom) pickRange();
      else period_->select(type);
    });
    chips_.push_back(chip);
    row->addWidget(chip);
  }
  row->addStretch();
  scroll->setWidget(inner);
  // The chips have no labels yet, but their height comes from the font alone, so the measurement
  // already holds.
  scroll->setMinimumHeight(inner->sizeHint().height() + 4);
  col->addWidget(scroll);
  caption_ = new QLabel;
  caption_->setObjectName(QStringLiteral("periodCaption"));
  theme::apply(caption_, theme::TextStyle::bodySmall);
  col->addWidget(caption_);
  connect(&period, &StateHolderBase::changed, this, &PeriodBar::refresh);
  refresh();
}

void PeriodBar::refresh() {
  if (!period_) return;
  const AppLocalizations& t = l10nOf(this);
  const QString labels[] = {t.today(), t.thisWeek(), t.thisMonth(), t.pickDates(), t.all()};
  const PeriodState& st = period_->state();
  for (int i = 0; i < 5; ++i) {
    chips_[i]->setLabel(labels[i]);
    chips_[i]->setSelected(st.type == kPeriodTypes[i]);
  }
  const auto range = st.range();
  // Today needs no caption, and a period without a range has no dates to show. Otherwise the
  // caption names the last day included: a range from 1 March up to 1 April reads as 1 March to 31
  // March.
  if (range && st.type != PeriodType::today) {
    const format::FormatContext f = fmtOf(this);
    caption_->setText(format::fmtDate(f, range->start) + QString::fromUtf8(" – ") +
                      format::fmtDate(f, dayBefore(range->end)));
    caption_->show();
  } else {
    caption_->clear();
    caption_->hide();
  }
}

void PeriodBar::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QWidget::changeEvent(e);
}

// Starts the coroutine and lets it run on by itself, as DateField::openPicker() does.
void PeriodBar::pickRange() { pick(); }

QCoro::Task<> PeriodBar::pick() {
  QPointer<PeriodBar> self(this);
  const AppLocalizations& t = l10nOf(this);
  const QDate first(2020, 1, 1);
  // The last day that can be picked is 31 December of next year.
  const QDate last(QDate::currentDate().year() + 1, 12, 31);
  QDate from = QDate::currentDate(), to = QDate::currentDate();
  // An earlier custom range is offered again, with its exclusive end moved back to the last day
  // included. Without one, both calendars start on today.
  if (period_->state().customRange) {
    from = qdateOf(period_->state().customRange->start);
    to = qdateOf(dayBefore(period_->state().customRange->end));
  }
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("rangePicker"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(16, 16, 16, 12);
  auto* cals = new QHBoxLayout;
  auto* fromCal = new QCalendarWidget;
  fromCal->setObjectName(QStringLiteral("rangeFrom"));
  auto* toCal = new QCalendarWidget;
  toCal->setObjectName(QStringLiteral("rangeTo"));
  for (QCalendarWidget* c : {fromCal, toCal}) {
    c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Widened to hold a preselected day outside the pickable range, so it is never clamped.
    c->setDateRange(std::min(first, std::min(from, to)), std::max(last, std::max(from, to)));
    cals->addWidget(c);
  }
  fromCal->setSelectedDate(from);
  toCal->setSelectedDate(to);
  col->addLayout(cals);
  auto* row = new QHBoxLayout;
  row->addStretch();
  QPushButton* cancel = makeButton(t.cancel(), "text", QStringLiteral("rangeCancel"));
  QPushButton* save = makeButton(t.save(), "filled", QStringLiteral("rangeSave"));
  row->addWidget(cancel);
  row->addWidget(save);
  col->addLayout(row);
  Overlay* o = Overlay::show(this, box, Overlay::Placement::dialog, 720);
  // Cancelling gives no valid answer, so the wait below ends without changing the period.
  connect(cancel, &QPushButton::clicked, o, [o] { o->dismiss(); });
  connect(save, &QPushButton::clicked, o, [o, fromCal, toCal] {
    // The order matters, as the answer is read back by position: first day, then last.
    o->finish(QVariantList{fromCal->selectedDate(), toCal->selectedDate()});
  });
  const QVariant v = co_await Overlay::answer(o);
  // The bar or the cubit may have gone, or the cubit closed, while the picker was open.
  if (!self || !period_ || period_->isClosed() || !v.isValid()) co_return;
  const QVariantList list = v.toList();
  QDate a = list.value(0).toDate(), b = list.value(1).toDate();
  // The calendars do not limit each other, so the days may come in reverse: from the 20th to the
  // 10th becomes the 10th to the 20th.
  if (b < a) std::swap(a, b);
  // Tested against the normal limits, because a widened calendar also lets days outside them be
  // chosen. After the swap, checking the earlier day against first and the later against last
  // covers both.
  if (a < first || b > last) co_return;
  // Hands over the start of the last chosen day itself, while the customRange end read above is
  // treated as the day after it. The chips and caption follow through the cubit's changed signal.
  period_->setCustom(DateTime::local(a.year(), a.month(), a.day()), DateTime::local(b.year(), b.month(), b.day()));
}

}  // namespace kestrava
