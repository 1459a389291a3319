/*
 * A keypad button that paints itself: a rounded box with either a glyph or its text, never both.
 * Each paint works out the text's size afresh from the key's current size, so a resized key needs
 * no extra step. A LongPress on the key supplies the longPressed signal and holds back the click
 * that would follow.
 */
#include "ui/controls/keypad_key.h"

#include <QPainter>

#include "ui/controls/long_press.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace kestrava {

namespace {
// The text's margin at the key's sides: narrow keys on a phone give their words all they can.
constexpr int kPadX = 3;
}  // namespace

KeypadKey::KeypadKey(const QString& text, bool dark, std::optional<char16_t> glyph, QWidget* parent)
    : QAbstractButton(parent), dark_(dark), glyph_(glyph) {
  setText(text);
  setFont(theme::font(theme::TextStyle::titleLarge));
  // Tapping a key leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  auto* lp = new LongPress(this);
  connect(lp, &LongPress::longPressed, this, &KeypadKey::longPressed);
}

QFont KeypadKey::shownFont() const {
  // Each line is scaled down until it fits the key, never up.
  QFont f = font();
  // A key of 72 x 56 leaves 66 x 48 for text, so two lines may be 24 high each.
  const QRect room = rect().adjusted(kPadX, 4, -kPadX, -4);
  const QStringList lines = text().split(QLatin1Char('\n'));
  auto fits = [&](const QFont& font) {
    const QFontMetrics m(font);
    if (m.height() * lines.size() > room.height()) return false;
    for (const QString& l : lines)
      if (m.horizontalAdvance(l) > room.width()) return false;
    return true;
  };
  // A font set in pixels reports no point size; the search then counts down from 12.
  qreal pt = f.pointSizeF() > 0 ? f.pointSizeF() : 12;
  // Half-point steps on a copy, so the key's own font stays whole. At 6 points it stops, even if
  // the text is still too big.
  while (pt > 6 && !fits(f)) {
    pt -= 0.5;
    f.setPointSizeF(pt);
  }
  return f;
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
    const QFont f = shownFont();
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, text());
  }
}

}  // namespace kestrava
