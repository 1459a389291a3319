#include "ui/purchase/purchase_hosts.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

#include "l10n/app_localizations.h"
#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/snack_host.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/theme.h"
#include "ui/purchase/discard.h"

namespace kestrava {

namespace {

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

// The draft the stored bill gives when opened for editing now; none when it is gone.
std::optional<PurchaseDraft> storedDraft(BookGeneration& gen, const std::string& billId) {
  const LedgerState L = gen.ledger().state();
  const Bill* bill = L.bill(billId);
  if (!bill) return std::nullopt;
  std::vector<Trade> lines;
  for (const Trade* t : L.linesOf(billId)) lines.push_back(*t);
  auto holder = PurchaseDraftCubit::edit(*bill, lines, L.paidWith(billId), gen.bagRule());
  PurchaseDraft d = holder->state();
  holder->close();
  return d;
}

// A cleared bill starts again at its party field; the button that held the keyboard hides with
// the empty bill, and Qt would pass the focus along the window's chain to the navigation.
void focusFarmerAfterClear(ClearBillButton* clear, PurchaseEntry* form) {
  QPointer<PurchaseEntry> f(form);
  QObject::connect(clear, &ClearBillButton::cleared, form, [f] {
    // After the frame, once the form shows the empty bill's party field.
    QTimer::singleShot(0, f, [f] {
      if (f && f->isVisible()) f->focusFarmer();
    });
  });
}

// Slides the side sheet back beyond the right edge, then closes it with `answer`.
void slideAway(Overlay* overlay, const QVariant& answer) {
  if (!overlay || overlay->isFinished() || overlay->property("closing").toBool()) return;
  overlay->setProperty("closing", true);
  QFrame* panel = overlay->panel();
  auto* slide = new QPropertyAnimation(panel, "pos", panel);
  slide->setDuration(250);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->setStartValue(panel->pos());
  slide->setEndValue(QPoint(overlay->width(), panel->y()));
  QObject::connect(slide, &QPropertyAnimation::finished, overlay, [overlay, answer] { overlay->finish(answer); });
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Catches what would dismiss the side sheet (a click on the dimmed part, Esc) and asks before an
// edit that differs from its stored bill is dropped.
class SheetGuard : public QObject {
 public:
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
  void ask() { run(); }
  QCoro::Task<> run() {
    if (asking_) co_return;
    QPointer<Overlay> o(overlay_);
    try {
      if (edit_ && !edit_->isClosed() && edit_->state().billId) {
        const auto stored = storedDraft(gen_, *edit_->state().billId);
        if (stored && !sameAsStored(edit_->state(), *stored)) {
          asking_ = true;
          const AppLocalizations& t = l10nOf(overlay_);
          auto task = confirmAction(overlay_->content(), t.dropChanges(), t.dropEditQuestion());
          const bool drop = co_await std::move(task);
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

PurchaseDraftCubit& activeDraft(BookGeneration& gen) {
  if (PurchaseDraftCubit* edit = gen.purchasePanel().state().editDraft) return *edit;
  return gen.purchaseDraft();
}

bool sameAsStored(const PurchaseDraft& a, const PurchaseDraft& b) {
  if (!std::equal(a.lines.begin(), a.lines.end(), b.lines.begin(), b.lines.end(),
                  [](const DraftLine& x, const DraftLine& y) { return x.sameEntry(y); }))
    return false;
  const bool sameDate = a.date.has_value() == b.date.has_value() &&
                        (!a.date || a.date->microsecondsSinceEpoch() == b.date->microsecondsSinceEpoch());
  return sameDate && a.partyId == b.partyId && a.paid == b.paid && a.paidFull == b.paidFull &&
         a.paidWith == b.paidWith && a.roundOff() == b.roundOff() && a.keepPending == b.keepPending;
}

// ---- ClearBillButton ----

ClearBillButton::ClearBillButton(PurchaseDraftCubit& draft, QWidget* parent) : QToolButton(parent), draft_(&draft) {
  setObjectName(QStringLiteral("clearBill"));
  setProperty("kind", "icon");
  setIcon(icons::icon(icons::remove, theme::ink, 20));
  setIconSize(QSize(20, 20));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(l10nOf(this).clearBill());
  connect(&draft, &StateHolderBase::changed, this, &ClearBillButton::refresh);
  connect(this, &QToolButton::clicked, this, [this] {
    if (!draft_ || draft_->isClosed()) return;
    const PurchaseDraft previous = draft_->state();
    draft_->clear();
    showBillCleared(this, *draft_, previous);
    emit cleared();
  });
  refresh();
}

void ClearBillButton::refresh() {
  if (!draft_ || draft_->isClosed()) return;
  const PurchaseDraft& d = draft_->state();
  setVisible(!d.isEmpty() && !d.billId);
}

void ClearBillButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) setToolTip(l10nOf(this).clearBill());
  QToolButton::changeEvent(e);
}

void showBillCleared(QWidget* context, PurchaseDraftCubit& draft, const PurchaseDraft& previous) {
  const AppLocalizations& t = l10nOf(context);
  QPointer<PurchaseDraftCubit> holder(&draft);
  hideCurrentSnack(context);
  SnackAction undo{t.undo(), [holder, previous] {
                     if (holder && !holder->isClosed()) holder->restore(previous);
                   }};
  const SnackHandle snack =
      showSnack(context, t.billCleared(), std::move(undo), std::chrono::milliseconds(1000), QStringLiteral("clearedSnack"));
  // Undo would overwrite what was typed since.
  if (SnackBar* bar = snack.bar())
    QObject::connect(&draft, &StateHolderBase::changed, bar, [bar] { bar->withdraw(); }, Qt::SingleShotConnection);
}

// ---- EntryHeader ----

EntryHeader::EntryHeader(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("entryHeader"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 12, 0);
  row->setSpacing(0);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("entryTitle"));
  theme::apply(title_, theme::TextStyle::titleLarge);
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title_, 1);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(8);
  row->addLayout(actions_);
}

void EntryHeader::setTitle(const QString& title) { title_->setText(title); }
QString EntryHeader::title() const { return title_->text(); }

void EntryHeader::addAction(QWidget* w) {
  actions_->addSpacing(8);
  actions_->addWidget(w);
}

void EntryHeader::clearActions() {
  while (QLayoutItem* item = actions_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      discardWidget(w);
    }
    delete item;
  }
}

// ---- side sheet ----

static QCoro::Task<> showPurchaseEntryImpl(QWidget* context, BookGeneration& gen, bool focusFarmer) {
  PurchaseDraftCubit& active = activeDraft(gen);
  QPointer<PurchaseDraftCubit> activeGuard(&active);
  const bool editing = active.state().billId.has_value();
  const AppLocalizations& t = l10nOf(context);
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
  QToolButton* close = headerButton(icons::close, QStringLiteral("closeSheet"), t.close());
  header->addAction(close);
  col->addWidget(header);
  QPointer<Overlay> overlay;
  PurchaseEntryOptions opts;
  opts.focusFarmer = focus;
  opts.wide = false;
  // The form may outlive this frame's locals; it reaches the overlay through a shared pointer.
  auto overlayRef = std::make_shared<QPointer<Overlay>>();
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
  const QPoint end = panel->pos();
  auto* slide = new QPropertyAnimation(panel, "pos", panel);
  slide->setDuration(250);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->setStartValue(QPoint(overlay->width(), end.y()));
  slide->setEndValue(end);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
  if (focus) {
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
    if (!panelHolder.isClosed() && panelHolder.state().editDraft == activeGuard.data()) panelHolder.endEdit();
  }
}

// ---- inline panel ----

PurchasePanel::PurchasePanel(BookGeneration& gen, QWidget* parent) : QWidget(parent), gen_(gen) {
  setObjectName(QStringLiteral("PurchasePanel"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  inner_ = new QWidget(this);
  auto* row = new QHBoxLayout(inner_);
  row->setContentsMargins(12, 0, 0, 0);
  row->setSpacing(0);
  card_ = new EntryColumn(/*wraps=*/false);
  card_->setObjectName(QStringLiteral("purchasePanelCard"));
  card_->setAttribute(Qt::WA_StyledBackground);
  card_->setStyleSheet(QStringLiteral(
      "QFrame#purchasePanelCard { background: white; border: 1px solid #ECEDF0; border-radius: 20px; }"));
  auto* col = new QVBoxLayout(card_);
  col->setContentsMargins(1, 1, 1, 1);
  col->setSpacing(0);
  header_ = new EntryHeader;
  col->addWidget(header_);
  row->addWidget(card_);
  anim_ = new QVariantAnimation(this);
  anim_->setDuration(250);
  anim_->setEasingCurve(QEasingCurve::OutCubic);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    v_ = v.toReal();
    applyWidth();
  });
  PurchasePanelCubit& panel = gen_.purchasePanel();
  connect(&panel, &StateHolderBase::changed, this, &PurchasePanel::sync);
  open_ = panel.state().open;
  v_ = open_ ? 1 : 0;
  applyWidth();
}

QSize PurchasePanel::sizeHint() const { return {static_cast<int>(std::round(v_ * (cardWidth_ + 12))), 400}; }

void PurchasePanel::setCardWidth(qreal width) {
  if (qFuzzyCompare(width, cardWidth_)) return;
  cardWidth_ = width;
  applyWidth();
}

void PurchasePanel::applyWidth() {
  const int full = static_cast<int>(std::round(cardWidth_ + 12));
  const int shown = static_cast<int>(std::round(v_ * full));
  setFixedWidth(shown);
  inner_->setGeometry(0, 0, full, height());
  // While it opens the panel is there already, so the party field can take the focus at once.
  inner_->setVisible(shown > 0 || open_);
}

void PurchasePanel::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  inner_->setGeometry(0, 0, static_cast<int>(std::round(cardWidth_ + 12)), height());
}

void PurchasePanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!form_) sync();
}

void PurchasePanel::sync() {
  PurchasePanelCubit& panel = gen_.purchasePanel();
  if (panel.isClosed()) return;
  const PurchasePanelState& s = panel.state();
  if (s.open != open_) {
    open_ = s.open;
    anim_->stop();
    anim_->setStartValue(v_);
    anim_->setEndValue(open_ ? 1.0 : 0.0);
    anim_->start();
    applyWidth();
  }
  // The form is built only once the panel shows.
  if (!isVisible()) return;
  PurchaseDraftCubit& active = activeDraft(gen_);
  if (!form_ || formDraft_.data() != &active) buildForm();
}

void PurchasePanel::buildForm() {
  PurchaseDraftCubit& active = activeDraft(gen_);
  const bool editing = gen_.purchasePanel().state().editDraft != nullptr;
  const AppLocalizations& t = l10nOf(this);
  // The keyboard on the bill that goes (an edit saved or closed) stays in the panel: on the new
  // bill's party field, not out on the navigation.
  QWidget* f = window()->focusWidget();
  const bool hadFocus = form_ && f && card_->isAncestorOf(f);
  if (form_) {
    discardWidget(form_);
  }
  header_->setTitle(editing ? t.editPurchase() : t.newPurchase());
  header_->clearActions();
  auto* clear = new ClearBillButton(active);
  header_->addAction(clear);
  if (editing) {
    QToolButton* close = headerButton(icons::close, QStringLiteral("endEditButton"), t.close());
    connect(close, &QToolButton::clicked, this, [this] {
      if (!gen_.purchasePanel().isClosed()) gen_.purchasePanel().endEdit();
    });
    header_->addAction(close);
  }
  QToolButton* minimize = headerButton(purchase_glyphs::doubleRight, QStringLiteral("minimizePanel"), t.minimize());
  connect(minimize, &QToolButton::clicked, this, [this] {
    if (!gen_.purchasePanel().isClosed()) gen_.purchasePanel().setOpen(false);
  });
  header_->addAction(minimize);
  PurchaseEntryOptions opts;
  opts.wide = true;
  opts.focusFarmer = false;
  QPointer<PurchasePanel> self(this);
  opts.onDone = [self] {
    // Run after the save's own steps: ending the edit closes the holder the form is on.
    if (!self) return;
    QTimer::singleShot(0, self, [self] {
      if (self && !self->gen_.purchasePanel().isClosed()) self->gen_.purchasePanel().endEdit();
    });
  };
  form_ = new PurchaseEntry(gen_, active, opts);
  formDraft_ = &active;
  static_cast<EntryColumn*>(card_)->setParts(header_, form_);
  focusFarmerAfterClear(clear, form_);
  static_cast<QVBoxLayout*>(card_->layout())->addWidget(form_, 1);
  if (hadFocus) {
    QPointer<PurchaseEntry> form(form_);
    QTimer::singleShot(0, this, [form] {
      if (form && form->isVisible()) form->focusFarmer();
    });
  }
}

void PurchasePanel::retranslate() {
  const AppLocalizations& t = l10nOf(this);
  const bool editing = !gen_.purchasePanel().isClosed() && gen_.purchasePanel().state().editDraft != nullptr;
  header_->setTitle(editing ? t.editPurchase() : t.newPurchase());
  if (auto* b = header_->findChild<QToolButton*>(QStringLiteral("endEditButton"))) b->setToolTip(t.close());
  if (auto* b = header_->findChild<QToolButton*>(QStringLiteral("minimizePanel"))) b->setToolTip(t.minimize());
}

void PurchasePanel::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange && form_) retranslate();
  QWidget::changeEvent(e);
}

QList<QWidget*> PurchasePanel::tabStops() const { return static_cast<EntryColumn*>(card_)->stops(); }

void PurchasePanel::focusFarmer() {
  if (!form_) sync();
  if (form_) form_->focusFarmer();
}

// ---- PurchasePanelHost ----

PurchasePanelHost::PurchasePanelHost(BookGeneration& gen, QWidget* content, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("purchasePanelHost"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 0, 16, 16);
  row->setSpacing(0);
  row->addWidget(content, 1);
  panel_ = new PurchasePanel(gen);
  row->addWidget(panel_);
}

void PurchasePanelHost::place() {
  const QMargins m = layout()->contentsMargins();
  const qreal layoutWidth = width() - m.left() - m.right();
  panel_->setCardWidth(cardWidthFor(layoutWidth));
  panel_->setVisible(purchasePanelFits(this));
}

void PurchasePanelHost::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  place();
}

void PurchasePanelHost::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  place();
}

bool focusPurchasePanel(QWidget* scope) {
  if (!scope) return false;
  for (PurchasePanel* p : scope->findChildren<PurchasePanel*>()) {
    if (p->isVisible()) {
      p->focusFarmer();
      return true;
    }
  }
  return false;
}

bool purchasePanelShownBeside(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    if (const auto* host = qobject_cast<const PurchasePanelHost*>(p))
      return host->panel()->isVisible() && host->panel()->isOpen() && purchasePanelFits(w);
  }
  return false;
}

void returnToFirstPage(QWidget* context) {
  if (!context) return;
  QWidget* window = context->window();
  // Sheets and dialogs first, topmost first; then the pages pushed over the shell.
  QList<Overlay*> overlays = openOverlays(window);
  for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
    if (!(*it)->isFinished()) (*it)->dismiss();
  }
  for (QWidget* w : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w->property(kPushedPageProperty).toBool() && w->isVisible()) w->close();
  }
}

// ---- entry points ----

static QCoro::Task<> editPurchaseImpl(QWidget* context, BookGeneration& gen, Bill bill, bool inPanel) {
  const LedgerState L = gen.ledger().state();
  std::vector<Trade> lines;
  for (const Trade* t : L.linesOf(bill.id)) lines.push_back(*t);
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
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("billInProgressDialog"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(24, 24, 24, 16);
  col->setSpacing(20);
  auto* title = new QLabel(t.billInProgress(name));
  title->setWordWrap(true);
  theme::apply(title, theme::TextStyle::titleLarge);
  col->addWidget(title);
  auto* row = new QHBoxLayout;
  row->addStretch();
  QPushButton* keep = makeButton(t.keepIt(), "text", QStringLiteral("keepBill"));
  QPushButton* clear = makeButton(t.clearBill(), "filled", QStringLiteral("clearBillForParty"));
  row->addWidget(keep);
  row->addWidget(clear);
  col->addLayout(row);
  Overlay* o = Overlay::show(context, box, Overlay::Placement::dialog, 400);
  QObject::connect(keep, &QPushButton::clicked, o, [o] { o->finish(false); });
  QObject::connect(clear, &QPushButton::clicked, o, [o] { o->finish(true); });
  auto task = Overlay::answer(o);
  const QVariant v = co_await std::move(task);
  if (!v.isValid()) co_return std::nullopt;
  co_return v.toBool();
}

}  // namespace

static QCoro::Task<> startPurchaseForImpl(QWidget* context, BookGeneration& gen, std::string partyId) {
  QPointer<QWidget> guard(context);
  QPointer<PurchaseDraftCubit> draft(&gen.purchaseDraft());
  const PurchaseDraft previous = draft->state();
  bool cleared = false;
  if (previous.lines.empty() || previous.partyId == partyId) {
    draft->setParty(partyId);
  } else {
    const Party* p = gen.ledger().state().party(previous.partyId);
    const QString name = p ? QString::fromStdString(p->name) : l10nOf(context).walkIn();
    auto task = askClearForParty(context, name);
    const auto answer = co_await std::move(task);
    if (!answer || !guard || !draft || draft->isClosed()) co_return;
    if (*answer) {
      draft->clear();
      draft->setParty(partyId);
      cleared = true;
    }
  }
  if (!gen.purchasePanel().isClosed()) gen.purchasePanel().requestEntry();
  if (!guard) co_return;
  QWidget* window = guard->window();
  returnToFirstPage(guard);
  // The page that asked is closing: the message goes to the window.
  if (cleared && draft) showBillCleared(window, *draft, previous);
}

// Started from slots: a failure ends here, never in the event loop.
QCoro::Task<> showPurchaseEntry(QWidget* context, BookGeneration& gen, bool focusFarmer) {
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
    auto task = startPurchaseForImpl(context, gen, std::move(partyId));
    co_await std::move(task);
  } catch (const std::exception&) {
  }
}

}  // namespace kestrava
