/*
 * Draws the first character of a name, in upper case, centred on a filled disc of 44 px. The
 * letter is worked out once, at construction.
 */
#include "ui/controls/round_letter.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include "ui/theme.h"

namespace kestrava {

RoundLetter::RoundLetter(const QString& name, QWidget* parent) : QWidget(parent), letter_(letterOf(name)) {
  setFixedSize(44, 44);
}

QString RoundLetter::letterOf(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("?");
  // Cutting at a grapheme boundary keeps a letter together with its combining marks; " anu" is
  // trimmed, cut after "a" and gives "A".
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, trimmed);
  const qsizetype end = f.toNextBoundary();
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

}  // namespace kestrava
