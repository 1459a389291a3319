/*
 * Empties the purchase draft at a click and offers the old bill back through a message. The click
 * handler copies the draft's state, clears the draft, shows the message and then emits cleared(),
 * in that order. Each change the draft signals runs refresh(), which decides whether the button
 * shows. The draft is held by a QPointer here and in the Undo action, since either may outlive it.
 */
#include "ui/purchase/clear_bill_button.h"

#include <QEvent>

#include "l10n/app_localizations.h"
#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/snack_host.h"
#include "ui/theme.h"

namespace kestrava {

ClearBillButton::ClearBillButton(PurchaseDraftCubit& draft, QWidget* parent) : QToolButton(parent), draft_(&draft) {
  setObjectName(QStringLiteral("clearBill"));
  setProperty("kind", "icon");
  setIcon(icons::icon(icons::remove, theme::ink, 20));
  setIconSize(QSize(20, 20));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(l10nOf(this).clearBill());
  connect(&draft, &StateHolderBase::changed, this, &ClearBillButton::refresh);
  connect(this, &QToolButton::clicked, this, [this] {
    if (!draft_ || draft_->isClosed()) return;
    const PurchaseDraft previous = draft_->state();
    draft_->clear();
    // Comes after clear(), so that a change signalled within that call is already past when the
    // message starts listening for the next one, which withdraws the Undo.
    showBillCleared(this, *draft_, previous);
    emit cleared();
  });
  refresh();
}

void ClearBillButton::refresh() {
  if (!draft_ || draft_->isClosed()) return;
  const PurchaseDraft& d = draft_->state();
  // A draft with a billId keeps the button hidden even when it has contents.
  setVisible(!d.isEmpty() && !d.billId);
}

void ClearBillButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) setToolTip(l10nOf(this).clearBill());
  QToolButton::changeEvent(e);
}

void showBillCleared(QWidget* context, PurchaseDraftCubit& draft, const PurchaseDraft& previous) {
  const AppLocalizations& t = l10nOf(context);
  QPointer<PurchaseDraftCubit> holder(&draft);
  hideCurrentSnack(context);
  SnackAction undo{t.undo(), [holder, previous] {
                     if (holder && !holder->isClosed()) holder->restore(previous);
                   }};
  const SnackHandle snack = showSnack(context, t.billCleared(), std::move(undo), std::chrono::milliseconds(1000),
                                      QStringLiteral("clearedSnack"));
  // Undo would overwrite what was typed since.
  if (SnackBar* bar = snack.bar())
    QObject::connect(
        &draft, &StateHolderBase::changed, bar, [bar] { bar->withdraw(); }, Qt::SingleShotConnection);
}

}  // namespace kestrava
