/*
 * Publishes the panel's open flag, its count of entry requests and a plain pointer to the edit
 * holder owned here. Starting, ending or replacing an edit goes through dropEdit first and then
 * publishes the new pointer or null, so listeners learn to let go of the old holder.
 */
#include "logic/purchase_panel_cubit.h"

namespace kestrava {

namespace {
const QString kKey = QStringLiteral("purchasePanelOpen");
}

PurchasePanelCubit::PurchasePanelCubit(Preferences prefs, BagRuleCubit& bagRule, QObject* parent)
    : StateHolder(PurchasePanelState{0, prefs.getBool(kKey).value_or(true), nullptr}, parent),
      prefs_(std::move(prefs)),
      bagRule_(bagRule) {}

PurchasePanelCubit::~PurchasePanelCubit() {
  if (edit_) edit_->close();
}

void PurchasePanelCubit::dropEdit() {
  if (!edit_) return;
  edit_->close();
  edit_.release()->deleteLater();
}

void PurchasePanelCubit::setOpen(bool open) {
  prefs_.setBool(kKey, open);
  PurchasePanelState s = state();
  s.open = open;
  publish(s);
}

void PurchasePanelCubit::requestEntry() {
  dropEdit();
  PurchasePanelState s = state();
  // A growing count makes each request a new state: 3 to 4 notifies even with no edit open, where
  // publish would skip an equal state.
  s.entryRequests += 1;
  s.editDraft = nullptr;
  publish(s);
}

void PurchasePanelCubit::startEdit(const Bill& bill, const std::vector<Trade>& lines,
                                   const std::vector<AccountAmount>& payments) {
  dropEdit();
  edit_ = PurchaseDraftCubit::edit(bill, lines, payments, bagRule_);
  PurchasePanelState s = state();
  s.editDraft = edit_.get();
  publish(s);
}

void PurchasePanelCubit::endEdit() {
  dropEdit();
  PurchasePanelState s = state();
  s.editDraft = nullptr;
  publish(s);
}

void PurchasePanelCubit::close() {
  if (edit_) edit_->close();
  StateHolder::close();
}

}  // namespace kestrava
