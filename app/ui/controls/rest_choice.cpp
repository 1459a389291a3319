/*
 * Builds a sideways-scrolling strip with the rest amount and two chips that stand for one yes/no
 * value. A click is only passed on to onChoice; the strip takes new values through setValues,
 * which selects one chip and clears the other. The texts come from refresh, which reads the stored
 * rest_, so a language change can redraw them without the caller.
 */
#include "ui/controls/rest_choice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/app_window.h"
#include "ui/controls/pill_chip.h"
#include "ui/focus_ring.h"
#include "ui/theme.h"

namespace kestrava {

RestChoice::RestChoice(int64_t rest, bool pending, std::function<void(bool)> onChoice, QWidget* parent)
    : QScrollArea(parent), rest_(rest), pending_(pending) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  label_ = new QLabel;
  theme::apply(label_, theme::TextStyle::labelMedium);
  roundOff_ = new PillChip(QString(), !pending);
  roundOff_->setObjectName(QStringLiteral("restRoundOff"));
  pendingChip_ = new PillChip(QString(), pending);
  pendingChip_->setObjectName(QStringLiteral("restPending"));
  // The handler leaves pending_ as it is, so the owner has to answer a choice by calling
  // setValues. An empty onChoice is allowed and ignored.
  connect(roundOff_, &QAbstractButton::clicked, this, [onChoice] {
    if (onChoice) onChoice(false);
  });
  connect(pendingChip_, &QAbstractButton::clicked, this, [onChoice] {
    if (onChoice) onChoice(true);
  });
  row->addWidget(label_);
  row->addWidget(roundOff_);
  row->addWidget(pendingChip_);
  row->addStretch();
  FocusRing::makeRoom(inner);
  setWidget(inner);
  // The texts must be in place before the height is measured on the next line, since the size hint
  // depends on them.
  refresh();
  setMinimumHeight(inner->sizeHint().height() + 4);
}

void RestChoice::setValues(int64_t rest, bool pending) {
  if (rest == rest_ && pending == pending_) return;
  rest_ = rest;
  pending_ = pending;
  roundOff_->setSelected(!pending);
  pendingChip_->setSelected(pending);
  refresh();
}

QList<QWidget*> RestChoice::choices() const { return {roundOff_, pendingChip_}; }

void RestChoice::refresh() {
  const AppLocalizations& t = l10nOf(this);
  label_->setText(t.rest(format::money(rest_)));
  roundOff_->setLabel(t.roundOff());
  pendingChip_->setLabel(t.pending());
}

void RestChoice::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) refresh();
  QScrollArea::changeEvent(e);
}

}  // namespace kestrava
