#pragma once
// The bin button of the purchase title row, and the "Bill cleared" message with its Undo.
#include <QPointer>
#include <QToolButton>

#include "domain/purchase_draft.h"

namespace kestrava {

class PurchaseDraftCubit;

// The bin button of the title row: shown for a new bill with something in it.
class ClearBillButton : public QToolButton {
  Q_OBJECT
 public:
  explicit ClearBillButton(PurchaseDraftCubit& draft, QWidget* parent = nullptr);

 signals:
  // The bill was cleared; the button hides with the empty bill.
  void cleared();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  QPointer<PurchaseDraftCubit> draft_;
};

// "Bill cleared" for a second, with Undo bringing `previous` back (withdrawn once the draft changes).
void showBillCleared(QWidget* context, PurchaseDraftCubit& draft, const PurchaseDraft& previous);

}  // namespace kestrava
