/*
 * Paints a checkable tab: the icon, on a filled pill when checked, with the label below it. The
 * painting and labelFits both take their font from labelFont, so the answer about the fit matches
 * what is drawn.
 */
#include "ui/nav_bar_entry.h"

#include <QPainter>

#include "ui/icons.h"
#include "ui/snack_host.h"
#include "ui/theme.h"

namespace kestrava {

NavBarEntry::NavBarEntry() {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  // Ignored: the bar hands every entry the same share whatever its label's length.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  setFont(theme::font(theme::TextStyle::labelSmall));
  setProperty("focusRadius", 16);
  setProperty("focusRingInside", true);
  // A message's one second must not put its Undo where a tab is pressed.
  keepMessagesClearOf(this);
}

void NavBarEntry::setGlyph(char16_t glyph) {
  if (glyph_ == glyph) return;
  glyph_ = glyph;
  update();
}

QFont NavBarEntry::labelFont() const { return theme::shrunkToFit(font(), text(), labelWidth()); }

// Measures the font after the shrinking, so false means the label is still wider than its room.
bool NavBarEntry::labelFits() const { return QFontMetricsF(labelFont()).horizontalAdvance(text()) <= labelWidth(); }

QSize NavBarEntry::sizeHint() const { return {64, 56}; }
QSize NavBarEntry::minimumSizeHint() const { return {40, 48}; }

void NavBarEntry::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool sel = isChecked();
  const QFont f = labelFont();
  const QFontMetricsF fm(f);
  const qreal pillH = 30, gap = 2;
  // Centres pill, gap and label as one block: at height 56 with a 14-pixel label, (56 - 30 - 2 -
  // 14) / 2 starts the pill 5 pixels down.
  const qreal top = (height() - pillH - gap - fm.height()) / 2.0;
  const QRectF pill((width() - 56) / 2.0, top, 56, pillH);
  if (sel) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme::fill);
    p.drawRoundedRect(pill, pillH / 2, pillH / 2);
  }
  const QColor c = sel ? theme::ink : theme::muted;
  const QPixmap icon = icons::pixmap(glyph_, c, 24);
  // A pixmap's size counts device pixels: at ratio 2, a 48-pixel icon is centred as 24 logical
  // ones.
  const qreal dpr = icon.devicePixelRatio() > 0 ? icon.devicePixelRatio() : 1.0;
  const QSizeF is = QSizeF(icon.size()) / dpr;
  p.drawPixmap(QPointF(pill.center().x() - is.width() / 2, pill.center().y() - is.height() / 2), icon);
  p.setPen(c);
  p.setFont(f);
  p.drawText(QRectF(kSide, pill.bottom() + gap, labelWidth(), fm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
             text());
}

}  // namespace kestrava
