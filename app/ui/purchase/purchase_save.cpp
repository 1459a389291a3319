#include "ui/purchase/purchase_save.h"

#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QPointer>

#include <vector>

#include "data/date_time_qt.h"
#include "domain/number_text.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/ledger_cubit.h"
#include "ui/app_window.h"
#include "ui/dialogs.h"
#include "ui/purchase/line_editor.h"
#include "ui/snack_host.h"

namespace kestrava {

namespace {

QDate qDateOf(const DateTime& t) { return toQDateTime(t.toLocal()).date(); }

// Undo of a just-saved bill; the screen that saved it may be gone by now.
QCoro::Task<> runUndo(QPointer<QWidget> context, QPointer<LedgerCubit> ledger, QPointer<PurchaseDraftCubit> draft,
                      std::string billId, PurchaseDraft saved) {
  try {
    if (!ledger || ledger->isClosed() || !draft || draft->isClosed()) co_return;
    auto task = draft->undo(*ledger, billId, saved);
    co_await std::move(task);
  } catch (const std::exception&) {
    if (context) showSnack(context, l10nOf(context).undoFailed());
  }
}

// Ctrl+Z while the "Saved" message shows presses its Undo, wherever the focus is in its window;
// it lives as long as the message. Text fields would otherwise take the key for their own undo.
class UndoKey : public QObject {
 public:
  explicit UndoKey(SnackBar* bar) : QObject(bar), bar_(bar) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (!k->matches(QKeySequence::Undo) || !o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    if (!bar_ || bar_->isWithdrawn() || w != QApplication::focusWidget() || w->window() != bar_->window()) return false;
    if (e->type() == QEvent::ShortcutOverride) {
      // Keeps the key from any shortcut; it arrives as a key press next.
      e->accept();
      return true;
    }
    QPointer<SnackBar> bar(bar_);
    bar->press();
    return true;
  }

 private:
  QPointer<SnackBar> bar_;
};

bool live(const QPointer<QWidget>& c, const QPointer<PurchaseDraftCubit>& d, const QPointer<LedgerCubit>& l) {
  return c && d && !d->isClosed() && l && !l->isClosed();
}

}  // namespace

bool purchaseWeightsInLimits(const PurchaseDraft& d) {
  for (const DraftLine& l : d.lines) {
    if (!trimBlanks(l.kg).empty() && !weightTextInLimits(l.kg)) return false;
    if (!trimBlanks(l.bag).empty() && !weightTextInLimits(l.bag)) return false;
  }
  return true;
}

QCoro::Task<PurchaseSaveResult> savePurchase(QWidget* context, LedgerCubit& ledgerRef, PurchaseDraftCubit& draftRef,
                                             PurchaseSaveHooks hooks) {
  using O = PurchaseSaveOutcome;
  QPointer<QWidget> ctx(context);
  QPointer<PurchaseDraftCubit> draft(&draftRef);
  QPointer<LedgerCubit> ledger(&ledgerRef);
  const AppLocalizations* t = &l10nOf(context);
  if (!draft->state().isValid() || !purchaseWeightsInLimits(draft->state()))
    co_return PurchaseSaveResult{O::refused, {}};

  auto round = confirmRoundOff(context, draft->state().roundOff());
  const bool roundOk = co_await std::move(round);
  if (!roundOk || !live(ctx, draft, ledger)) co_return PurchaseSaveResult{O::declined, {}};

  const std::optional<std::string> editedId = draft->state().billId;
  if (editedId) {
    // The stored bill's day (none once it is gone) and the day it moves to.
    const LedgerState L = ledger->state();
    const Bill* stored = L.bill(*editedId);
    std::vector<std::optional<QDate>> dates;
    dates.push_back(stored ? std::optional<QDate>(qDateOf(stored->date)) : std::nullopt);
    const PurchaseDraft& now = draft->state();
    dates.push_back(qDateOf(now.date ? *now.date : DateTime::now()));
    auto counted = confirmCounted(
        ctx, dates, [L](const QDate& day) { return L.counted(DateTime::local(day.year(), day.month(), day.day())); });
    const bool countedOk = co_await std::move(counted);
    if (!countedOk || !live(ctx, draft, ledger)) co_return PurchaseSaveResult{O::declined, {}};
  }

  // Printing is not offered on the desktop: the save choice is a plain save.
  if (hooks.beforeWrite) hooks.beforeWrite();
  std::optional<SavedDraft> saved;
  bool failed = false;
  try {
    auto task = draft->save(*ledger);
    saved = co_await std::move(task);
  } catch (const std::exception&) {
    failed = true;
  }
  if (!ctx)
    co_return PurchaseSaveResult{failed  ? O::failed
                                 : saved ? (editedId ? O::savedEdit : O::savedNew)
                                         : O::nothing,
                                 saved};
  if (hooks.afterWrite) hooks.afterWrite();
  if (failed) {
    // Nothing was written: the draft is as it was, and Save works again.
    showSnack(ctx, t->billSaveFailed());
    co_return PurchaseSaveResult{O::failed, {}};
  }
  if (!saved) {
    if (editedId && ledger && !ledger->isClosed() && !ledger->state().bill(*editedId)) {
      // Deleted meanwhile (here or by another device): the screen ends the edit.
      showSnack(ctx->window(), t->billDeletedNotSaved());
      co_return PurchaseSaveResult{O::deleted, {}};
    }
    co_return PurchaseSaveResult{O::nothing, {}};
  }
  const QString text = t->savedAmount(format::money(saved->second.total()));
  if (editedId) {
    if (hooks.announceEdit) {
      hideCurrentSnack(ctx);
      showSnack(ctx, text, std::nullopt, std::chrono::milliseconds(1000), QStringLiteral("savedSnack"));
    }
    co_return PurchaseSaveResult{O::savedEdit, saved};
  }
  hideCurrentSnack(ctx);
  const std::string billId = saved->first;
  const PurchaseDraft savedDraft = saved->second;
  QPointer<QWidget> area(ctx->window());
  SnackAction undo{t->undo(),
                   [area, ledger, draft, billId, savedDraft] { runUndo(area, ledger, draft, billId, savedDraft); }};
  const SnackHandle snack =
      showSnack(ctx, text, std::move(undo), std::chrono::milliseconds(1000), QStringLiteral("savedSnack"));
  // A new bill begun within the second must not be overwritten by Undo.
  if (SnackBar* bar = snack.bar(); bar && draft) {
    QObject::connect(
        draft, &StateHolderBase::changed, bar, [bar] { bar->withdraw(); }, Qt::SingleShotConnection);
    new UndoKey(bar);
  }
  co_return PurchaseSaveResult{O::savedNew, saved};
}

}  // namespace kestrava
