#pragma once
// The holder of one purchase draft: line by line editing, save through the ledger, undo, and
// the draft of a stored bill being edited. The holder for new purchases follows the shop's bag
// rule and line rounding; an edit holder keeps its bill's rounding.
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "domain/purchase_draft.h"
#include "logic/bag_rule_cubit.h"
#include "logic/ledger_cubit.h"
#include "logic/line_rounding_cubit.h"
#include "logic/state_holder.h"

namespace kestrava {

struct DraftEntry {
  std::string itemId;
  double kg = 0;
  std::optional<Paise> rate;
};

// A stored line as the draft shows it, and a draft line as it is stored: the one pair of
// mappings between the two. The stored form leaves the bill's id and revision to the save.
DraftLine draftLineOf(const Trade& stored, int64_t id);
TradesCompanion storedLineOf(const DraftLine& line);

// What save answers: the bill written and the draft as it was when the save began.
using SavedDraft = std::pair<std::string, PurchaseDraft>;

class PurchaseDraftCubit : public StateHolder<PurchaseDraft> {
  Q_OBJECT
 public:
  explicit PurchaseDraftCubit(BagRuleCubit& bagRule, std::optional<PurchaseDraft> initial = std::nullopt,
                              LineRoundingCubit* rounding = nullptr, QObject* parent = nullptr);
  ~PurchaseDraftCubit() override;

  // A holder for the stored bill: its lines in the given order, its payments in stored order.
  static std::unique_ptr<PurchaseDraftCubit> edit(const Bill& bill, const std::vector<Trade>& lines,
                                                  const std::vector<AccountAmount>& payments, BagRuleCubit& bagRule);

  int64_t addLine(const std::string& itemId, std::optional<Paise> rate = std::nullopt);
  void addLines(const std::vector<DraftEntry>& entries);
  void updateLine(int64_t lineId, const LineEdit& edit);
  void removeLine(int64_t lineId);
  void setTotal(Paise total);
  void setRoundOff(Paise roundOff);
  void setExact();
  void setParty(std::optional<std::string> partyId);
  void setPaid(const std::string& text);
  void setPaidFull(bool paidFull);
  void setPaidWith(std::vector<PaidWithRow> rows);
  void setKeepPending(bool keep);
  void setDate(DateTime date);
  void setCode(const std::string& text);
  void setRule(const BagRule& rule);
  void setLineRounding(LineRounding rounding);
  void clear();
  void restore(const PurchaseDraft& draft);

  // Writes a valid draft as a bill; none (nothing written, draft kept) for an invalid draft or a
  // stored bill that is no longer in the book. Lines typed while the write was waiting are kept.
  QCoro::Task<std::optional<SavedDraft>> save(LedgerCubit& ledger);
  // Deletes the bill, then brings the draft back with its line ids.
  QCoro::Task<> undo(LedgerCubit& ledger, std::string billId, PurchaseDraft draft);

  void close() override;

  int64_t nextLineId() const { return counter_; }
  const BagRule& rule() const { return rule_; }
  LineRounding rounding() const { return rounding_; }

 private:
  void change(PurchaseDraft next);
  void setLines(std::vector<DraftLine> lines);
  double ruleBagFor(const std::string& kgText) const;

  int64_t counter_ = 0;
  uint64_t version_ = 0;  // grows with every change of the draft
  BagRule rule_;
  LineRounding rounding_ = LineRounding::none;
  QMetaObject::Connection ruleSub_;
  QMetaObject::Connection roundingSub_;
};

}  // namespace kestrava
