/*
 * Opens the purchase form in a side sheet, and routes two other requests to the right place:
 * editing a stored bill and starting a bill for a party. Callers first change the shared holders
 * in BookGeneration, by starting an edit or setting a party, and the form then picks its draft
 * through activeDraft. The sheet's coroutine waits until the overlay is answered and then ends an
 * edit still in progress, while a new bill stays in its holder. Much can close during a wait, so
 * widgets and holders are held in QPointers and checked again afterwards.
 */
#include "ui/purchase/purchase_flows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "l10n/app_localizations.h"
#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/dialog_box.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/purchase/clear_bill_button.h"
#include "ui/purchase/entry_column.h"
#include "ui/purchase/entry_header.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/purchase/purchase_panel_host.h"
#include "ui/snack_host.h"
#include "ui/theme.h"

namespace kestrava {

namespace {

// The draft the stored bill gives when opened for editing now; none when it is gone.
std::optional<PurchaseDraft> storedDraft(BookGeneration& gen, const std::string& billId) {
  // The snapshot is a named local so that it outlives the bill and trade pointers taken from it.
  const LedgerState L = gen.ledger().state();
  const Bill* bill = L.bill(billId);
  if (!bill) return std::nullopt;
  std::vector<Trade> lines;
  for (const Trade* t : L.linesOf(billId)) lines.push_back(*t);
  // A short-lived holder turns the stored rows into a draft, so the comparison is draft against
  // draft. Its state is copied out before it is closed.
  auto holder = PurchaseDraftCubit::edit(*bill, lines, L.paidWith(billId), gen.bagRule());
  PurchaseDraft d = holder->state();
  holder->close();
  return d;
}

// Slides the side sheet back beyond the right edge, then closes it with `answer`.
void slideAway(Overlay* overlay, const QVariant& answer) {
  // The "closing" mark makes the first answer win: a click on Close during the slide after a save
  // does nothing, and the sheet still ends with true.
  if (!overlay || overlay->isFinished() || overlay->property("closing").toBool()) return;
  overlay->setProperty("closing", true);
  QFrame* panel = overlay->panel();
  auto* slide = new QPropertyAnimation(panel, "pos", panel);
  slide->setDuration(250);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->setStartValue(panel->pos());
  // The left edge travels to the overlay's full width: in an overlay 1200 wide the panel stops at
  // x = 1200, just out of sight, at an unchanged height.
  slide->setEndValue(QPoint(overlay->width(), panel->y()));
  QObject::connect(slide, &QPropertyAnimation::finished, overlay, [overlay, answer] { overlay->finish(answer); });
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Catches what would dismiss the side sheet (a click on the dimmed part, Esc) and asks before an
// edit that differs from its stored bill is dropped.
class SheetGuard : public QObject {
 public:
  // The guard is a child of the overlay and goes with it. A null `edit` means a new purchase,
  // which closes without a question.
  SheetGuard(Overlay* overlay, BookGeneration& gen, QPointer<PurchaseDraftCubit> edit)
      : QObject(overlay), overlay_(overlay), gen_(gen), edit_(std::move(edit)) {
    overlay->setDismissible(false);
    overlay->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != overlay_) return false;
    if (e->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(e);
      // The press is in the overlay's own coordinates, as the filter accepts events of the overlay
      // alone. A press inside the panel falls through and is handled as usual.
      if (!overlay_->panel()->geometry().contains(m->position().toPoint())) {
        ask();
        return true;
      }
    }
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
      ask();
      return true;
    }
    return false;
  }

 private:
  // The returned task can be dropped because a QCoro coroutine starts at once and runs on without
  // its Task.
  void ask() { run(); }
  QCoro::Task<> run() {
    // While the question is open, a further Esc or click must not stack a second one.
    if (asking_) co_return;
    QPointer<Overlay> o(overlay_);
    try {
      if (edit_ && !edit_->isClosed() && edit_->state().billId) {
        const auto stored = storedDraft(gen_, *edit_->state().billId);
        // If the bill has gone from the ledger, or the edit matches it, the sheet closes without
        // asking.
        if (stored && !sameAsStored(edit_->state(), *stored)) {
          asking_ = true;
          const AppLocalizations& t = l10nOf(overlay_);
          auto task = confirmAction(overlay_->content(), t.dropChanges(), t.dropEditQuestion());
          const bool drop = co_await std::move(task);
          // This object is owned by the overlay, so a null pointer here means `asking_` is gone
          // too; the test must come before the member is touched.
          if (!o) co_return;
          asking_ = false;
          if (!drop) co_return;
        }
      }
      if (o) slideAway(o, QVariant());
    } catch (const std::exception&) {
      if (o) o->dismiss();
    }
  }

  Overlay* overlay_;
  BookGeneration& gen_;
  QPointer<PurchaseDraftCubit> edit_;
  bool asking_ = false;
};

}  // namespace

// An edit takes precedence over the new purchase. The reference lasts only as long as its holder,
// so code that waits keeps a QPointer to it instead.
PurchaseDraftCubit& activeDraft(BookGeneration& gen) {
  if (PurchaseDraftCubit* edit = gen.purchasePanel().state().editDraft) return *edit;
  return gen.purchaseDraft();
}

bool sameAsStored(const PurchaseDraft& a, const PurchaseDraft& b) {
  // Lines are compared in order, and the four-iterator form also returns false when the counts
  // differ, so two against three is a change.
  if (!std::equal(a.lines.begin(), a.lines.end(), b.lines.begin(), b.lines.end(),
                  [](const DraftLine& x, const DraftLine& y) { return x.sameEntry(y); }))
    return false;
  // Two missing dates are equal and one missing is a difference. The test for an empty a.date
  // comes before either date is read, so an empty optional is not dereferenced.
  const bool sameDate = a.date.has_value() == b.date.has_value() &&
                        (!a.date || a.date->microsecondsSinceEpoch() == b.date->microsecondsSinceEpoch());
  return sameDate && a.partyId == b.partyId && a.paid == b.paid && a.paidFull == b.paidFull &&
         a.paidWith == b.paidWith && a.roundOff() == b.roundOff() && a.keepPending == b.keepPending;
}

static QCoro::Task<> showPurchaseEntryImpl(QWidget* context, BookGeneration& gen, bool focusFarmer) {
  PurchaseDraftCubit& active = activeDraft(gen);
  QPointer<PurchaseDraftCubit> activeGuard(&active);
  // Noted before the wait, because the cleanup at the end must know how the sheet was opened,
  // whatever the draft holds by then.
  const bool editing = active.state().billId.has_value();
  const AppLocalizations& t = l10nOf(context);
  // An empty new bill starts at the party field even when the caller did not ask; a stored bill,
  // or a new one already begun, does so only on request.
  const bool focus = focusFarmer || (!editing && active.state().isEmpty());

  auto* sheet = new EntryColumn(/*wraps=*/true);
  sheet->setObjectName(QStringLiteral("purchaseSheet"));
  sheet->setProperty("focusFarmer", focus);
  sheet->setProperty(kSnackAreaProperty, true);
  auto* col = new QVBoxLayout(sheet);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto* header = new EntryHeader;
  header->setTitle(editing ? t.editPurchase() : t.newPurchase());
  auto* clear = new ClearBillButton(active);
  header->addAction(clear);
  QToolButton* close = iconButton(icons::close, QStringLiteral("closeSheet"), kTitleButton, t.close());
  header->addAction(close);
  col->addWidget(header);
  QPointer<Overlay> overlay;
  PurchaseEntryOptions opts;
  opts.focusFarmer = focus;
  opts.wide = false;
  // The form may outlive this frame's locals; it reaches the overlay through a shared pointer.
  auto overlayRef = std::make_shared<QPointer<Overlay>>();
  // The overlay does not exist yet when the form is built. The shared pointer is empty until the
  // sheet is shown, and a call before that does nothing.
  opts.onDone = [overlayRef] {
    if (*overlayRef) slideAway(*overlayRef, true);
  };
  auto* form = new PurchaseEntry(gen, active, opts);
  col->addWidget(form, 1);
  sheet->setParts(header, form);
  focusFarmerAfterClear(clear, form);

  overlay = Overlay::show(context, sheet, Overlay::Placement::sideSheet, 440);
  *overlayRef = overlay;
  overlay->setObjectName(QStringLiteral("purchaseSideSheet"));
  overlay->panel()->setStyleSheet(QStringLiteral(
      "QFrame#overlayPanel { background: white; border-top-left-radius: 24px; border-bottom-left-radius: 24px; "
      "border-top-right-radius: 0px; border-bottom-right-radius: 0px; }"));
  new SheetGuard(overlay, gen, editing ? activeGuard : QPointer<PurchaseDraftCubit>());
  QObject::connect(close, &QToolButton::clicked, overlay, [o = overlay.data()] { slideAway(o, QVariant()); });
  // Slides in from beyond the right edge.
  QFrame* panel = overlay->panel();
  // The resting place must be read before the animation starts, since the slide moves the panel
  // away from it at once.
  const QPoint end = panel->pos();
  auto* slide = new QPropertyAnimation(panel, "pos", panel);
  slide->setDuration(250);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->setStartValue(QPoint(overlay->width(), end.y()));
  slide->setEndValue(end);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
  if (focus) {
    // Deferred to the next turn of the event loop; with the form as context, the call is dropped
    // if the form is destroyed first.
    QTimer::singleShot(0, form, [form] { form->focusFarmer(); });
  } else if (const QList<QWidget*> stops = form->tabStops(); !stops.isEmpty()) {
    // The keyboard starts in the bill, at its party, not on the title row's buttons.
    stops.front()->setFocus(Qt::OtherFocusReason);
  }

  auto answer = Overlay::answer(overlay);
  co_await std::move(answer);
  // An edit not saved is dropped with the sheet.
  if (editing && activeGuard) {
    PurchasePanelCubit& panelHolder = gen.purchasePanel();
    // The edit may have been ended by now, or another one started. Comparing the holders makes
    // sure that only the edit this sheet was opened on is ended.
    if (!panelHolder.isClosed() && panelHolder.state().editDraft == activeGuard.data()) panelHolder.endEdit();
  }
}

void returnToFirstPage(QWidget* context) {
  if (!context) return;
  QWidget* window = context->window();
  // Sheets and dialogs first, topmost first; then the pages pushed over the shell.
  QList<Overlay*> overlays = openOverlays(window);
  for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
    if (!(*it)->isFinished()) (*it)->dismiss();
  }
  // Only direct children of the window are looked at, so a pushed page must be parented to the
  // window itself to be closed here.
  for (QWidget* w : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w->property(kPushedPageProperty).toBool() && w->isVisible()) w->close();
  }
}

static QCoro::Task<> editPurchaseImpl(QWidget* context, BookGeneration& gen, Bill bill, bool inPanel) {
  const LedgerState L = gen.ledger().state();
  std::vector<Trade> lines;
  for (const Trade* t : L.linesOf(bill.id)) lines.push_back(*t);
  // Must come before any form is opened: it puts the edit into the panel's state, where
  // activeDraft finds it. The side sheet below would otherwise open on the new purchase.
  gen.purchasePanel().startEdit(bill, lines, L.paidWith(bill.id));
  // On phone-sized windows the home shell brings the keypad to the front on the new edit.
  if (usesKeypadEntry(context)) {
    returnToFirstPage(context);
    co_return;
  }
  if (inPanel) co_return;
  co_await showPurchaseEntry(context, gen, false);
}

namespace {

// "A bill for … is in progress": Keep it (no) or Clear bill (yes); nothing when dismissed.
QCoro::Task<std::optional<bool>> askClearForParty(QWidget* context, const QString& name) {
  const AppLocalizations& t = l10nOf(context);
  QPushButton* keep = makeButton(t.keepIt(), "text", QStringLiteral("keepBill"));
  QPushButton* clear = makeButton(t.clearBill(), "filled", QStringLiteral("clearBillForParty"));
  Overlay* o = showQuestion(context, QStringLiteral("billInProgressDialog"),
                            dialogText(t.billInProgress(name), theme::TextStyle::titleLarge), {{keep, clear}});
  QObject::connect(keep, &QPushButton::clicked, o, [o] { o->finish(false); });
  QObject::connect(clear, &QPushButton::clicked, o, [o] { o->finish(true); });
  auto task = Overlay::answer(o);
  const QVariant v = co_await std::move(task);
  // An invalid QVariant converts to false, which would read as Keep. The caller treats the two
  // differently: Keep goes on to the entry form, while a dismissed question stops everything.
  if (!v.isValid()) co_return std::nullopt;
  co_return v.toBool();
}

}  // namespace

static QCoro::Task<> startPurchaseForImpl(QWidget* context, BookGeneration& gen, std::string partyId) {
  QPointer<QWidget> guard(context);
  // Works on the new-purchase holder, not on activeDraft, so a party is not set on a stored bill
  // being edited.
  QPointer<PurchaseDraftCubit> draft(&gen.purchaseDraft());
  const PurchaseDraft previous = draft->state();
  bool cleared = false;
  // With no lines there is nothing to lose, and the same party needs no question. A bill with two
  // lines for one party asks when another is chosen; an empty one just changes party.
  if (previous.lines.empty() || previous.partyId == partyId) {
    draft->setParty(partyId);
  } else {
    const Party* p = gen.ledger().state().party(previous.partyId);
    const QString name = p ? QString::fromStdString(p->name) : l10nOf(context).walkIn();
    auto task = askClearForParty(context, name);
    const auto answer = co_await std::move(task);
    // Page and draft may both have gone while the question was open, so they are checked before
    // use.
    if (!answer || !guard || !draft || draft->isClosed()) co_return;
    if (*answer) {
      // The draft is emptied first and the party set on the empty bill. On Keep both steps are
      // skipped, and the entry opens on the old bill with its old party.
      draft->clear();
      draft->setParty(partyId);
      cleared = true;
    }
  }
  if (!gen.purchasePanel().isClosed()) gen.purchasePanel().requestEntry();
  if (!guard) co_return;
  // Taken before the pages are closed, because the cleared message still needs a widget to stand
  // on. `previous` is the copy made at the start, which Undo can bring back.
  QWidget* window = guard->window();
  returnToFirstPage(guard);
  // The page that asked is closing: the message goes to the window.
  if (cleared && draft) showBillCleared(window, *draft, previous);
}

// Started from slots: a failure ends here, never in the event loop.
QCoro::Task<> showPurchaseEntry(QWidget* context, BookGeneration& gen, bool focusFarmer) {
  // co_await rethrows what the inner coroutine threw, so this catch also covers failures after a
  // wait.
  try {
    auto task = showPurchaseEntryImpl(context, gen, focusFarmer);
    co_await std::move(task);
  } catch (const std::exception&) {
  }
}

// Started from slots: a failure ends here, never in the event loop.
QCoro::Task<> editPurchase(QWidget* context, BookGeneration& gen, Bill bill, bool inPanel) {
  try {
    auto task = editPurchaseImpl(context, gen, std::move(bill), inPanel);
    co_await std::move(task);
  } catch (const std::exception&) {
  }
}

// Started from slots: a failure ends here, never in the event loop.
QCoro::Task<> startPurchaseFor(QWidget* context, BookGeneration& gen, std::string partyId) {
  try {
    // The id moves into the inner coroutine's own parameter, which keeps it alive while the
    // question is open; it is read again after the answer.
    auto task = startPurchaseForImpl(context, gen, std::move(partyId));
    co_await std::move(task);
  } catch (const std::exception&) {
  }
}

}  // namespace kestrava
