/*
 * Paints a checkable button by hand: a pill whose opacity follows level_, the icon centred on it
 * and the label lines below. Toggling runs level_ towards 1 or 0 through the animation, and each
 * step asks for a repaint. The label is broken anew for the current width and font at each paint,
 * while the size hint reserves room for two lines whatever the text.
 */
#include "ui/rail_entry.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

#include "ui/icons.h"
#include "ui/theme.h"

namespace kestrava {

RailEntry::RailEntry() {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setProperty("focusRadius", 16);
  glow_.setDuration(150);
  connect(&glow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    level_ = v.toReal();
    update();
  });
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    // A toggle in mid-glow goes on from the level reached, so the pill does not jump: switched off
    // at 0.4, it runs from 0.4 to 0.
    glow_.stop();
    if (!isVisible()) {  // nothing to animate before it is shown
      level_ = on ? 1.0 : 0.0;
      update();
      return;
    }
    glow_.setStartValue(level_);
    glow_.setEndValue(on ? 1.0 : 0.0);
    glow_.start();
  });
}

void RailEntry::setGlyph(char16_t glyph) {
  if (glyph_ == glyph) return;
  glyph_ = glyph;
  update();
}

QStringList RailEntry::labelLines() const {
  const qreal width = std::max(1, this->width());
  QTextLayout layout(text(), font());
  QTextOption option(Qt::AlignHCenter);
  // A single word wider than the rail may break inside, where wrapping at spaces alone would let
  // it run over.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (lines.size() == 1) {
      // The last line shown takes the rest of the text, elided when it does not fit.
      lines << fontMetrics().elidedText(text().mid(line.textStart()).trimmed(), Qt::ElideRight,
                                        static_cast<int>(width));
      break;
    }
    lines << text().mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

QSize RailEntry::sizeHint() const {
  // The top margin is counted again at the bottom: with a line spacing of 16 the height is 4 + 32
  // + 4 + 32 + 4 = 76.
  return QSize(80, kPillTop + kPillHeight + kGap + 2 * fontMetrics().lineSpacing() + kPillTop);
}

void RailEntry::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF pill((width() - kPillWidth) / 2.0, kPillTop, kPillWidth, kPillHeight);
  QColor light(255, 255, 255);
  light.setAlphaF(0.16 * level_);
  p.setPen(Qt::NoPen);
  p.setBrush(light);
  p.drawRoundedRect(pill, kPillHeight / 2.0, kPillHeight / 2.0);
  // The ink changes at once with the checked state; only the pill fades.
  const QColor ink = isChecked() ? theme::onInk : QColor(0x9C, 0xA0, 0xA8);
  const QPixmap icon = icons::pixmap(glyph_, ink, 24);
  // The pixmap's size is in device pixels, so centring needs it divided by the ratio: 48 pixels at
  // ratio 2 take up 24.
  const qreal dpr = icon.devicePixelRatio() > 0 ? icon.devicePixelRatio() : 1.0;
  const QSizeF iconSize = QSizeF(icon.size()) / dpr;
  p.drawPixmap(QPointF(pill.center().x() - iconSize.width() / 2, pill.center().y() - iconSize.height() / 2), icon);
  p.setPen(ink);
  p.setFont(font());
  const qreal step = fontMetrics().lineSpacing();
  qreal y = pill.bottom() + kGap;
  for (const QString& line : labelLines()) {
    p.drawText(QRectF(0, y, width(), step), Qt::AlignHCenter | Qt::AlignVCenter, line);
    y += step;
  }
}

}  // namespace kestrava
