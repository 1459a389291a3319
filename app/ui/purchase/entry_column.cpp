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
#include "ui/purchase/discard.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/theme.h"

namespace kestrava {

QToolButton* headerButton(char16_t glyph, const QString& key, const QString& tip) {
  auto* b = new QToolButton;
  b->setObjectName(key);
  b->setProperty("kind", "icon");
  b->setIcon(icons::icon(glyph, theme::ink, 20));
  b->setIconSize(QSize(20, 20));
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::StrongFocus);
  return b;
}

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
