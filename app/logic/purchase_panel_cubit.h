#pragma once
// Whether the purchase panel is open, the count of requests for a fresh entry, and the draft
// holder of a stored bill being edited (owned here until the edit ends).
#include <memory>
#include <vector>

#include "logic/bag_rule_cubit.h"
#include "logic/preferences.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/state_holder.h"

namespace kestrava {

struct PurchasePanelState {
  int entryRequests = 0;
  bool open = true;
  PurchaseDraftCubit* editDraft = nullptr;  // owned by the panel holder
  bool operator==(const PurchasePanelState&) const = default;
};

class PurchasePanelCubit : public StateHolder<PurchasePanelState> {
  Q_OBJECT
 public:
  PurchasePanelCubit(Preferences prefs, BagRuleCubit& bagRule, QObject* parent = nullptr);
  ~PurchasePanelCubit() override;

  void setOpen(bool open);
  void requestEntry();
  void startEdit(const Bill& bill, const std::vector<Trade>& lines, const std::vector<AccountAmount>& payments);
  void endEdit();
  void close() override;

 private:
  // Closes the current edit holder; it is deleted once control returns to the event loop, so a
  // screen still holding it this turn stays safe.
  void dropEdit();

  Preferences prefs_;
  BagRuleCubit& bagRule_;
  std::unique_ptr<PurchaseDraftCubit> edit_;
};

}  // namespace kestrava
