/*
 * Lays out a list row from the parts it is given and turns pointer and key input into tapped and
 * longPressed. The layouts make the row the parent of the views handed in. A LongPress filters the
 * row's mouse events first, so the release after a long hold does not reach mouseReleaseEvent and
 * gives no tap.
 */
#include "ui/controls/list_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/controls/long_press.h"
#include "ui/controls/round_icon.h"
#include "ui/icons.h"
#include "ui/keypad/fit_label.h"
#include "ui/theme.h"

namespace kestrava {

ListRow::ListRow(ListRowParts parts, QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setProperty("focusRing", true);
  setProperty("focusRadius", 12);
  setMinimumHeight(parts.dense ? 48 : 64);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(parts.padding);
  row->setSpacing(12);
  QWidget* leading = parts.leading;
  // Without a leading view an icon is drawn, the book when none is named.
  if (!leading) leading = new RoundIcon(parts.icon.value_or(icons::book), 44, parts.iconColour);
  row->addWidget(leading, 0, Qt::AlignVCenter);
  auto* col = new QVBoxLayout;
  col->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  if (parts.dense) {
    // One line, ending in "…" (the whole title as its tooltip) when the row is narrow.
    auto* fit = new FitLabel;
    fit->setText(parts.title);
    // The title's own width is ignored, so a long one is cut instead of widening the row.
    fit->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_ = fit;
  } else {
    title_ = new QLabel(parts.title);
    title_->setWordWrap(true);
  }
  theme::apply(title_, theme::TextStyle::titleMedium);
  titleRow->addWidget(title_, 1);
  if (parts.codeTag) titleRow->addWidget(parts.codeTag, 0, Qt::AlignVCenter);
  col->addLayout(titleRow);
  if (parts.subtitle) {
    theme::apply(parts.subtitle, theme::TextStyle::bodySmall);
    col->addWidget(parts.subtitle);
  }
  // Here the title, tag and subtitle get the row as parent; until then their layouts belong to no
  // widget.
  row->addLayout(col, 1);
  if (parts.trailing) row->addWidget(parts.trailing, 0, Qt::AlignVCenter);
  auto* lp = new LongPress(this);
  connect(lp, &LongPress::longPressed, this, [this] {
    longFired_ = true;
    emit longPressed();
  });
}

void ListRow::mouseReleaseEvent(QMouseEvent* e) {
  // Letting go outside the row calls the tap off.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
  QWidget::mouseReleaseEvent(e);
}

void ListRow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
    emit tapped();
    // Not passed on, so a parent does not act on the same key.
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace kestrava
