/*
 * Renders single glyphs of the icon font into transparent pixmaps and wraps them as icons, loading
 * the fonts before the first glyph is drawn.
 */
#include "ui/icons.h"

#include <QFont>
#include <QPainter>

#include "ui/theme.h"

namespace kestrava::icons {

QString fontFamily() { return QStringLiteral("Material Icons"); }

QPixmap pixmap(char16_t glyph, const QColor& colour, int px) {
  theme::loadFonts();
  const qreal ratio = 2.0;
  // For px 24 the pixmap has 48 x 48 real pixels, while the painter below still works in 24 x 24
  // logical ones.
  QPixmap pm(QSize(px, px) * ratio);
  pm.setDevicePixelRatio(ratio);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont f(fontFamily());
  f.setPixelSize(px);
  f.setStyleStrategy(QFont::NoFontMerging);
  p.setFont(f);
  p.setPen(colour);
  p.drawText(QRectF(0, 0, px, px), Qt::AlignCenter, QString(QChar(glyph)));
  return pm;
}

QIcon icon(char16_t glyph, const QColor& colour, int px) { return QIcon(pixmap(glyph, colour, px)); }

char16_t accountGlyph(const Account& a) { return a.kind == AccountKind::cash ? cash : bank; }

}  // namespace kestrava::icons
