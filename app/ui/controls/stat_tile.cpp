/*
 * Lays out a label, an amount and, unless compact, a round icon in one of three arrangements. The
 * amount takes the caller's colour except at zero; setValue later applies the same rule to the
 * existing widgets instead of building them again.
 */
#include "ui/controls/stat_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/controls/amount_text.h"
#include "ui/controls/round_icon.h"
#include "ui/keypad/fit_label.h"
#include "ui/theme.h"

namespace kestrava {

StatTile::StatTile(const QString& label, int64_t paise, char16_t glyph, QColor colour, bool large, bool compact,
                   QWidget* parent)
    : AppCard(nullptr, 16, parent) {
  // This choice of style must match the one given to AmountText below, or a zero set later would
  // get another style's colour. Compact wins over large in both places.
  plain_ = theme::color(compact || !large ? theme::TextStyle::headlineSmall : theme::TextStyle::displaySmall);
  const QColor amountColour = paise == 0 ? QColor() : colour;
  // At most two lines, the second ending in "…" (the whole label as its tooltip) in a narrow tile.
  auto* lab = new FitLabel(1.0, 2);
  lab->setObjectName(QStringLiteral("statLabel"));
  lab->setText(label);
  // With an ignored width the label's text cannot widen the tile; it takes the room it is given.
  lab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  if (compact) {
    theme::apply(lab, theme::TextStyle::labelMedium);
    amount_ = new AmountText(paise, amountColour, theme::TextStyle::headlineSmall);
    body()->addWidget(lab);
    body()->addWidget(amount_);
  } else if (large) {
    theme::apply(lab, theme::TextStyle::titleSmall, theme::muted);
    auto* top = new QHBoxLayout;
    top->addWidget(lab, 1);
    icon_ = new RoundIcon(glyph, 40, colour);
    top->addWidget(icon_);
    body()->addLayout(top);
    amount_ = new AmountText(paise, amountColour, theme::TextStyle::displaySmall);
    body()->addWidget(amount_);
  } else {
    theme::apply(lab, theme::TextStyle::labelMedium);
    icon_ = new RoundIcon(glyph, 32, colour);
    body()->addWidget(icon_);
    body()->addWidget(lab);
    amount_ = new AmountText(paise, amountColour, theme::TextStyle::headlineSmall);
    body()->addWidget(amount_);
  }
}

// The icon takes `colour` even when the amount is zero; a compact tile has no icon to colour.
void StatTile::setValue(int64_t paise, QColor colour) {
  if (paise != amount_->amount()) amount_->setAmount(paise);
  const QColor c = paise == 0 ? plain_ : colour;
  if (amount_->palette().color(QPalette::WindowText) != c) {
    QPalette p = amount_->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    amount_->setPalette(p);
  }
  if (icon_) icon_->setColour(colour);
}

}  // namespace kestrava
