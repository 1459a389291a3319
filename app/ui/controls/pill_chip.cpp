#include "ui/controls/pill_chip.h"

#include <QPainter>

#include <cmath>

#include "ui/icons.h"
#include "ui/theme.h"

namespace kestrava {

PillChip::PillChip(const QString& label, bool selected, std::optional<char16_t> glyph, std::optional<QString> codeTag,
                   QWidget* parent)
    : QAbstractButton(parent), selected_(selected), glyph_(glyph), codeTag_(std::move(codeTag)) {
  setText(label);
  setFont(theme::forText(theme::font(theme::TextStyle::labelLarge), label));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillChip::setSelected(bool on) {
  if (on == selected_) return;
  selected_ = on;
  update();
}

void PillChip::setLabel(const QString& label) {
  // Owners set their chips' labels on every change of what they show; the same label in the
  // same font is neither laid out nor painted again.
  const QFont f = theme::forText(font(), label);
  if (label == text() && f == font()) return;
  setText(label);
  setFont(f);
  updateTip();
  updateGeometry();
  update();
}

void PillChip::setTextRoom(int px) {
  if (px == textRoom_) return;
  textRoom_ = px;
  updateTip();
  updateGeometry();
  update();
}

QString PillChip::shownText() const {
  const QFontMetrics fm(font());
  if (textRoom_ < 0 || fm.horizontalAdvance(text()) <= textRoom_) return text();
  return fm.elidedText(text(), Qt::ElideRight, textRoom_);
}

void PillChip::updateTip() {
  // While the label is cut its tooltip is the whole label; a tooltip set by the chip's owner stays.
  const bool cut = shownText() != text();
  if (cut) {
    setToolTip(text());
    tipMine_ = true;
  } else if (tipMine_) {
    setToolTip(QString());
    tipMine_ = false;
  }
}

int PillChip::chromeWidth() const {
  int w = 28;
  if (glyph_) w += 18 + 6;
  if (codeTag_) w += 8 + QFontMetrics(theme::font(theme::TextStyle::labelSmall)).horizontalAdvance(*codeTag_) + 12;
  return w;
}

namespace {
// The label's width rounded up: at fractional scales the whole-pixel width can be a pixel short
// of what is drawn, and the last letter is clipped.
int labelWidth(const QFont& f, const QString& text) {
  return int(std::ceil(QFontMetricsF(f).horizontalAdvance(text))) + 1;
}
}  // namespace

QSize PillChip::sizeHint() const {
  const QFontMetrics fm(font());
  return {chromeWidth() + labelWidth(font(), shownText()), std::max(40, fm.height() + 16)};
}

void PillChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor bg = selected_ ? theme::ink : theme::fill;
  const QColor fg = selected_ ? theme::onInk : theme::ink;
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(isDown() ? bg.darker(110) : bg);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  qreal x = 14;
  if (glyph_) {
    p.drawPixmap(QPointF(x, (height() - 18) / 2.0), icons::pixmap(*glyph_, fg, 18));
    x += 24;
  }
  p.setPen(fg);
  p.setFont(font());
  const QString shown = shownText();
  const int tw = labelWidth(font(), shown);
  p.drawText(QRectF(x, 0, tw + 2, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip, shown);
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

}  // namespace kestrava
