/*
 * Shows a paise amount as one line of text and picks a font size that fits the current width. Both
 * a new amount and a resize end in fit(), which starts again from the full-size font kept at
 * construction, so the text grows back when room returns.
 */
#include "ui/controls/amount_text.h"

#include "l10n/format.h"

namespace kestrava {

AmountText::AmountText(int64_t paise, QColor colour, theme::TextStyle style, Qt::Alignment alignment, QWidget* parent)
    : QLabel(parent), paise_(paise) {
  setObjectName(QStringLiteral("amountText"));
  theme::apply(this, style, colour);
  base_ = font();
  setAlignment(alignment | Qt::AlignVCenter);
  setText(format::money(paise));
  // The layout disregards the text's own width, so the width given never depends on the amount.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void AmountText::setAmount(int64_t paise) {
  paise_ = paise;
  setText(format::money(paise));
  fit();
}

QSize AmountText::minimumSizeHint() const { return {0, QFontMetrics(base_).height()}; }

void AmountText::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  fit();
}

// Steps down by half a point until the text fits or 4 pt is reached; longer text is then cut.
void AmountText::fit() {
  QFont f = base_;
  const int avail = contentsRect().width();
  if (avail <= 0) return;
  qreal pt = f.pointSizeF();
  while (pt > 4 && QFontMetrics(f).horizontalAdvance(text()) > avail) {
    pt -= 0.5;
    f.setPointSizeF(pt);
  }
  if (f != font()) setFont(f);
}

}  // namespace kestrava
