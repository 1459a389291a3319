#pragma once
// What the purchase side sheet and the inline panel share: the title row's icon buttons, the
// column of title row and form that Tab runs through, and the focus after a clear.
#include <QApplication>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

#include "ui/controls/icon_button.h"
#include "ui/purchase/entry_header.h"
#include "ui/purchase/purchase_entry.h"

namespace kestrava {

class ClearBillButton;

// The title row's icon buttons: the theme's round hover and ring, reached by Tab and by pointer.
inline const IconLook kTitleButton{
    .glyphPx = 20, .iconSize = QSize(20, 20), .themed = true, .pointer = true, .focus = Qt::StrongFocus};

// The title row and the form below it as one run of the keyboard's order: Tab follows the bill
// and skips what is hidden. The side sheet's run wraps round; the panel's leaves at either end
// for what stands around it, never for a control in the middle of the bill.
class EntryColumn : public QFrame {
 public:
  explicit EntryColumn(bool wraps) : wraps_(wraps) {}
  void setParts(EntryHeader* header, PurchaseEntry* form) {
    header_ = header;
    form_ = form;
    // The form's keys work from the title row's buttons too, where the keyboard may stand.
    if (header && form) form->addFormKeys(header);
  }

  // The run's stops in the order Tab takes them.
  QList<QWidget*> stops() const {
    QList<QWidget*> out;
    if (header_) {
      for (QToolButton* b : header_->findChildren<QToolButton*>())
        if (b->isVisibleTo(this) && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus)) out.append(b);
      // In the order they stand in the row.
      std::stable_sort(out.begin(), out.end(), [this](QWidget* a, QWidget* b) {
        return a->mapTo(header_, QPoint(0, 0)).x() < b->mapTo(header_, QPoint(0, 0)).x();
      });
    }
    if (form_) out += form_->tabStops();
    return out;
  }

 protected:
  bool focusNextPrevChild(bool next) override {
    const QList<QWidget*> stops = this->stops();
    QWidget* f = QApplication::focusWidget();
    // The stop itself, else the stop holding it (a button inside the code box is a stop too).
    int i = stops.indexOf(f);
    for (int k = 0; k < stops.size() && i < 0; ++k)
      if (f && stops[k]->isAncestorOf(f)) i = k;
    if (stops.isEmpty() || i < 0) return QFrame::focusNextPrevChild(next);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const int j = next ? i + 1 : i - 1;
    if (j >= 0 && j < stops.size()) {
      stops[j]->setFocus(reason);
      return true;
    }
    if (wraps_) {
      stops[next ? 0 : stops.size() - 1]->setFocus(reason);
      return true;
    }
    // Out of the panel: what stands around it decides where, with the panel's run as one block
    // of its order (the window's chain scatters the run, as its item chips are made anew).
    return QFrame::focusNextPrevChild(next);
  }

 private:
  bool wraps_;
  QPointer<EntryHeader> header_;
  QPointer<PurchaseEntry> form_;
};

// A cleared bill starts again at its party field; the button that held the keyboard hides with
// the empty bill, and Qt would pass the focus along the window's chain to the navigation.
void focusFarmerAfterClear(ClearBillButton* clear, PurchaseEntry* form);

}  // namespace kestrava
