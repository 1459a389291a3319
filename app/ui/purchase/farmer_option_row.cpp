/*
 * Draws one choice of the party list and reports a tap on it. The content is fixed at
 * construction; afterwards only the highlight changes, and the owner of the list decides which row
 * has it.
 */
#include "ui/purchase/farmer_option_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/icons.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/theme.h"

namespace kestrava {

FarmerOptionRow::FarmerOptionRow(const FarmerOption& o, bool highlighted, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("farmerOption"));
  // A QWidget subclass does not paint a style sheet background without this, and the highlight
  // would not show.
  setAttribute(Qt::WA_StyledBackground);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 8, 14, 8);
  row->setSpacing(12);
  // The party is tested first, then the new name, and walk-in is what remains; the title below
  // follows the same order.
  const char16_t glyph = o.party     ? purchase_glyphs::person
                         : o.newName ? purchase_glyphs::personAdd
                                     : purchase_glyphs::payments;
  auto* icon = new QLabel;
  icon->setPixmap(icons::pixmap(glyph, theme::ink, 22));
  row->addWidget(icon);
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  const AppLocalizations& t = l10nOf(parent);
  title_ = new QLabel(o.party     ? QString::fromStdString(o.party->name)
                      : o.newName ? t.addNamed(*o.newName)
                                  : t.walkIn());
  theme::apply(title_, theme::TextStyle::bodyLarge);
  col->addWidget(title_);
  // A party without a place gets no second label, so its row stays lower.
  if (o.party && !o.party->place.empty()) {
    auto* place = new QLabel(QString::fromStdString(o.party->place));
    theme::apply(place, theme::TextStyle::bodySmall);
    col->addWidget(place);
  }
  row->addLayout(col, 1);
  setHighlighted(highlighted);
}

QString FarmerOptionRow::text() const { return title_->text(); }

void FarmerOptionRow::setHighlighted(bool on) {
  setProperty("highlighted", on);
  setStyleSheet(on ? QStringLiteral("QWidget#farmerOption { background: #F0F1F3; }")
                   : QStringLiteral("QWidget#farmerOption { background: white; }"));
}

// A release outside the row does nothing, so a press can be cancelled by dragging away.
void FarmerOptionRow::mouseReleaseEvent(QMouseEvent* e) {
  if (rect().contains(e->position().toPoint())) emit tapped();
}

}  // namespace kestrava
