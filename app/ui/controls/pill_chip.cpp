#include "ui/controls/pill_chip.h"

#include <QPainter>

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
  selected_ = on;
  update();
}

void PillChip::setLabel(const QString& label) {
  setText(label);
  setFont(theme::forText(font(), label));
  updateGeometry();
  update();
}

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
  const int tw = QFontMetrics(font()).horizontalAdvance(text());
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

}  // namespace kestrava
