#pragma once
// The save sequence both purchase-entry screens share: the checks and questions a save may need,
// the write through the draft holder, and the messages after it. Each screen keeps only its own
// reset around the write.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "logic/purchase_draft_cubit.h"

namespace kestrava {

class LedgerCubit;

enum class PurchaseSaveOutcome {
  refused,    // the draft is not valid: nothing asked, nothing written
  declined,   // a question was declined, or the screen went while one was open
  failed,     // the write failed: nothing written, the draft kept, the message shown
  deleted,    // the edited bill was deleted meanwhile: nothing written, the message shown
  nothing,    // the holder wrote nothing (the draft was no longer valid)
  savedNew,   // a new bill was written; "Saved" with Undo is shown
  savedEdit,  // an edited bill was rewritten
};

struct PurchaseSaveResult {
  PurchaseSaveOutcome outcome = PurchaseSaveOutcome::refused;
  std::optional<SavedDraft> saved;
};

struct PurchaseSaveHooks {
  // Right before the write, once every question was answered yes.
  std::function<void()> beforeWrite;
  // Right after the write answered or failed, before any message; only while the screen exists.
  std::function<void()> afterWrite;
  // Whether a rewritten bill is announced with "Saved" (without Undo).
  bool announceEdit = false;
};

// Weights beyond the keypad's limits are refused at Save, as the fields already say.
bool purchaseWeightsInLimits(const PurchaseDraft& d);

// Runs the whole save of the draft holder's draft from `context`. The screen checks its own
// existence after awaiting this; the answer tells what happened.
QCoro::Task<PurchaseSaveResult> savePurchase(QWidget* context, LedgerCubit& ledger, PurchaseDraftCubit& draft,
                                             PurchaseSaveHooks hooks);

}  // namespace kestrava
