/*
 * Moves the keyboard focus to the form's party field after a bill is cleared, one turn of the
 * event loop after the signal. The connection and the timer are tied to the form, and a form
 * hidden meanwhile takes no focus.
 */
#include "ui/purchase/entry_column.h"

#include <QTimer>

#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/purchase/clear_bill_button.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/theme.h"

namespace kestrava {

void focusFarmerAfterClear(ClearBillButton* clear, PurchaseEntry* form) {
  QPointer<PurchaseEntry> f(form);
  QObject::connect(clear, &ClearBillButton::cleared, form, [f] {
    // After the frame, once the form shows the empty bill's party field.
    QTimer::singleShot(0, f, [f] {
      if (f && f->isVisible()) f->focusFarmer();
    });
  });
}

}  // namespace kestrava
