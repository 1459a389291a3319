/*
 * Paints a glyph centred on a filled disc. An invalid colour is replaced by ink both at
 * construction and in setColour, so painting always has a valid one.
 */
#include "ui/controls/round_icon.h"

#include <QPainter>

#include "ui/icons.h"
#include "ui/theme.h"

namespace kestrava {

RoundIcon::RoundIcon(char16_t glyph, int diameter, QColor colour, QWidget* parent)
    : QWidget(parent), glyph_(glyph), diameter_(diameter), colour_(colour.isValid() ? colour : theme::ink) {
  setFixedSize(diameter, diameter);
}

void RoundIcon::setColour(QColor colour) {
  if (!colour.isValid()) colour = theme::ink;
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void RoundIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::fill);
  p.drawEllipse(rect());
  // The glyph takes half the diameter: 40 gives a 20 px pixmap drawn at offset 10.
  const int s = diameter_ / 2;
  p.drawPixmap((diameter_ - s) / 2, (diameter_ - s) / 2, icons::pixmap(glyph_, colour_, s));
}

}  // namespace kestrava
