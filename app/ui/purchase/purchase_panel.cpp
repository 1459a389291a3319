/*
 * Shows a card whose width follows the open flag of the panel's state holder and whose form
 * follows the active draft holder. A change of the panel holder runs sync(), which starts the
 * width animation when the open flag has flipped and, while the panel is visible, rebuilds the
 * form if the active draft holder is another object. The close and minimize buttons and the form's
 * completion leave the widgets alone: they change the panel holder, and the result comes back
 * through sync().
 */
#include "ui/purchase/purchase_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "l10n/app_localizations.h"
#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/layout_tools.h"
#include "ui/purchase/clear_bill_button.h"
#include "ui/purchase/entry_column.h"
#include "ui/purchase/entry_header.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/purchase/purchase_flows.h"
#include "ui/purchase/purchase_glyphs.h"

namespace kestrava {

PurchasePanel::PurchasePanel(BookGeneration& gen, QWidget* parent) : QWidget(parent), gen_(gen) {
  setObjectName(QStringLiteral("PurchasePanel"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  inner_ = new QWidget(this);
  auto* row = new QHBoxLayout(inner_);
  // This left margin is the gap counted as + 12 in the width sums, so the two have to change
  // together.
  row->setContentsMargins(12, 0, 0, 0);
  row->setSpacing(0);
  card_ = new EntryColumn(/*wraps=*/false);
  card_->setObjectName(QStringLiteral("purchasePanelCard"));
  card_->setAttribute(Qt::WA_StyledBackground);
  card_->setStyleSheet(QStringLiteral(
      "QFrame#purchasePanelCard { background: white; border: 1px solid #ECEDF0; border-radius: 20px; }"));
  auto* col = new QVBoxLayout(card_);
  // One pixel on each side keeps the header and the form off the card's border.
  col->setContentsMargins(1, 1, 1, 1);
  col->setSpacing(0);
  header_ = new EntryHeader;
  col->addWidget(header_);
  row->addWidget(card_);
  anim_ = new QVariantAnimation(this);
  anim_->setDuration(250);
  anim_->setEasingCurve(QEasingCurve::OutCubic);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    v_ = v.toReal();
    applyWidth();
  });
  PurchasePanelCubit& panel = gen_.purchasePanel();
  connect(&panel, &StateHolderBase::changed, this, &PurchasePanel::sync);
  open_ = panel.state().open;
  // Set directly, without the animation, so a panel made while the state is open starts at its
  // full width.
  v_ = open_ ? 1 : 0;
  applyWidth();
}

QSize PurchasePanel::sizeHint() const { return {static_cast<int>(std::round(v_ * (cardWidth_ + 12))), 400}; }

void PurchasePanel::setCardWidth(qreal width) {
  if (qFuzzyCompare(width, cardWidth_)) return;
  cardWidth_ = width;
  applyWidth();
}

void PurchasePanel::applyWidth() {
  // With the default card of 400, full is 412, and at v_ 0.5 the panel is 206 wide. inner_ keeps
  // the full width and is clipped by the panel, so the form is not squeezed while the width moves.
  const int full = static_cast<int>(std::round(cardWidth_ + 12));
  const int shown = static_cast<int>(std::round(v_ * full));
  setFixedWidth(shown);
  inner_->setGeometry(0, 0, full, height());
  // While it opens the panel is there already, so the party field can take the focus at once.
  inner_->setVisible(shown > 0 || open_);
}

void PurchasePanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // inner_ is in no layout, so a new height of the panel has to be passed on by hand.
  inner_->setGeometry(0, 0, static_cast<int>(std::round(cardWidth_ + 12)), height());
}

void PurchasePanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!form_) sync();
}

void PurchasePanel::sync() {
  PurchasePanelCubit& panel = gen_.purchasePanel();
  if (panel.isClosed()) return;
  const PurchasePanelState& s = panel.state();
  if (s.open != open_) {
    open_ = s.open;
    anim_->stop();
    // Starting from the current v_ lets a flip in mid-run turn back without a jump: closing at 0.4
    // runs from 0.4 to 0.
    anim_->setStartValue(v_);
    anim_->setEndValue(open_ ? 1.0 : 0.0);
    anim_->start();
    // open_ alone can make inner_ visible at width 0, so it is applied now and not at a later
    // animation step.
    applyWidth();
  }
  // The form is built only once the panel shows.
  if (!isVisible()) return;
  PurchaseDraftCubit& active = activeDraft(gen_);
  // formDraft_ turns null when its holder is destroyed, so a new holder at the same address still
  // counts as another one.
  if (!form_ || formDraft_.data() != &active) buildForm();
}

void PurchasePanel::buildForm() {
  PurchaseDraftCubit& active = activeDraft(gen_);
  const bool editing = gen_.purchasePanel().state().editDraft != nullptr;
  const AppLocalizations& t = l10nOf(this);
  // The keyboard on the bill that goes (an edit saved or closed) stays in the panel: on the new
  // bill's party field, not out on the navigation.
  QWidget* f = window()->focusWidget();
  // Read before the old form is discarded; afterwards the focus could no longer be traced to the
  // card.
  const bool hadFocus = form_ && f && card_->isAncestorOf(f);
  if (form_) {
    discardWidget(form_);
  }
  header_->setTitle(editing ? t.editPurchase() : t.newPurchase());
  header_->clearActions();
  auto* clear = new ClearBillButton(active);
  header_->addAction(clear);
  if (editing) {
    QToolButton* close = iconButton(icons::close, QStringLiteral("endEditButton"), kTitleButton, t.close());
    connect(close, &QToolButton::clicked, this, [this] {
      if (!gen_.purchasePanel().isClosed()) gen_.purchasePanel().endEdit();
    });
    header_->addAction(close);
  }
  QToolButton* minimize =
      iconButton(purchase_glyphs::doubleRight, QStringLiteral("minimizePanel"), kTitleButton, t.minimize());
  connect(minimize, &QToolButton::clicked, this, [this] {
    if (!gen_.purchasePanel().isClosed()) gen_.purchasePanel().setOpen(false);
  });
  header_->addAction(minimize);
  PurchaseEntryOptions opts;
  opts.wide = true;
  opts.focusFarmer = false;
  QPointer<PurchasePanel> self(this);
  opts.onDone = [self] {
    // Run after the save's own steps: ending the edit closes the holder the form is on.
    if (!self) return;
    QTimer::singleShot(0, self, [self] {
      if (self && !self->gen_.purchasePanel().isClosed()) self->gen_.purchasePanel().endEdit();
    });
  };
  form_ = new PurchaseEntry(gen_, active, opts);
  formDraft_ = &active;
  // card_ is declared as a QFrame, but the constructor makes it an EntryColumn, which is what the
  // cast relies on.
  static_cast<EntryColumn*>(card_)->setParts(header_, form_);
  focusFarmerAfterClear(clear, form_);
  static_cast<QVBoxLayout*>(card_->layout())->addWidget(form_, 1);
  if (hadFocus) {
    // The focus moves on a later turn of the event loop, when this form may already be replaced or
    // hidden; hence the guarded pointer and the visibility check.
    QPointer<PurchaseEntry> form(form_);
    QTimer::singleShot(0, this, [form] {
      if (form && form->isVisible()) form->focusFarmer();
    });
  }
}

void PurchasePanel::retranslate() {
  const AppLocalizations& t = l10nOf(this);
  const bool editing = !gen_.purchasePanel().isClosed() && gen_.purchasePanel().state().editDraft != nullptr;
  header_->setTitle(editing ? t.editPurchase() : t.newPurchase());
  if (auto* b = header_->findChild<QToolButton*>(QStringLiteral("endEditButton"))) b->setToolTip(t.close());
  if (auto* b = header_->findChild<QToolButton*>(QStringLiteral("minimizePanel"))) b->setToolTip(t.minimize());
}

void PurchasePanel::changeEvent(QEvent* e) {
  // Before the first form there are no texts to renew, as buildForm() reads them in the language
  // of that moment.
  if (e->type() == QEvent::LanguageChange && form_) retranslate();
  QWidget::changeEvent(e);
}

QList<QWidget*> PurchasePanel::tabStops() const { return static_cast<EntryColumn*>(card_)->stops(); }

void PurchasePanel::focusFarmer() {
  // sync() builds a form only on a visible panel, so a hidden panel without one ignores the call.
  if (!form_) sync();
  if (form_) form_->focusFarmer();
}

}  // namespace kestrava
