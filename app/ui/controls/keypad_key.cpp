#include "ui/controls/keypad_key.h"

#include <QPainter>

#include "ui/controls/long_press.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace kestrava {

KeypadKey::KeypadKey(const QString& text, bool dark, std::optional<char16_t> glyph, QWidget* parent)
    : QAbstractButton(parent), dark_(dark), glyph_(glyph) {
  setText(text);
  setFont(theme::font(theme::TextStyle::titleLarge));
  setFocusPolicy(Qt::NoFocus);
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
  if (glyph_) {
    p.drawPixmap((width() - 24) / 2, (height() - 24) / 2, icons::pixmap(*glyph_, fg, 24));
  } else {
    p.setPen(fg);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
  }
}

}  // namespace kestrava
