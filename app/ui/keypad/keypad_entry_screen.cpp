#include "ui/keypad/keypad_entry_screen.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "domain/keypad_input.h"
#include "domain/ledger_math.h"
#include "domain/market_rates.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/book_generation.h"
#include "ui/app_window.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/keypad/fit_label.h"
#include "ui/overlay_host.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/purchase/purchase_entry.h"
#include "ui/purchase/purchase_glyphs.h"
#include "ui/purchase/purchase_hosts.h"
#include "ui/purchase/purchase_save.h"
#include "ui/screen_factory.h"
#include "ui/snack_host.h"
#include "ui/theme.h"
#include "ui/keypad/farmer_sheet.h"
#include "ui/keypad/line_form.h"

namespace kestrava {

namespace {

std::string str(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

QString withoutTrailingPoint(QString s) {
  if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  return s;
}

bool sameLines(const std::vector<DraftLine>& a, const std::vector<DraftLine>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const DraftLine &x = a[i], &y = b[i];
    if (x.id != y.id || x.itemId != y.itemId || x.kg != y.kg || x.rate != y.rate || x.bags != y.bags ||
        x.deduction != y.deduction || x.bag != y.bag || x.more != y.more)
      return false;
  }
  return true;
}

int decimalsOf(const QString& s) {
  const int dot = s.indexOf(QLatin1Char('.'));
  return dot < 0 ? 0 : static_cast<int>(s.size()) - dot - 1;
}

bool takesText(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w);
}

// The keyboard's digits reach the keypad wherever the shell has put the focus: on a bottom-bar
// entry or a header button they would go nowhere. Text fields, the open sheets and other
// windows keep their keys.
class KeyboardToKeypad : public QObject {
 public:
  explicit KeyboardToKeypad(KeypadEntryScreen* screen) : QObject(screen), screen_(screen) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || !o->isWidgetType() || !screen_->isVisible()) return false;
    auto* w = static_cast<QWidget*>(o);
    QWidget* window = screen_->window();
    // Only where the key starts: the focused control, or the window when nothing has the focus.
    const bool start = w->hasFocus() || (w == window && !QApplication::focusWidget());
    if (!start || w->window() != window || w == screen_ || screen_->isAncestorOf(w) || takesText(w)) return false;
    if (!openOverlays(window).isEmpty()) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    // Enter on a focused button presses that button.
    if (enter && qobject_cast<QAbstractButton*>(w)) return false;
    if (!KeypadEntryScreen::isKeypadKey(*k)) return false;
    // From now on the keys go to the keypad straight away, Enter included.
    screen_->setFocus(Qt::OtherFocusReason);
    return screen_->typeKey(*k);
  }

 private:
  KeypadEntryScreen* screen_;
};

}  // namespace

QWidget* makeKeypadEntryScreen(BookGeneration& gen, QObject* editDraft) {
  auto* edit = qobject_cast<PurchaseDraftCubit*>(editDraft);
  return new KeypadEntryScreen(gen, edit ? *edit : gen.purchaseDraft(), isTablet(nullptr));
}

PaidMode paidModeOf(const PurchaseDraft& d) {
  if (!d.partyId || d.paidFull) return PaidMode::full;
  return d.paid == "0" ? PaidMode::later : PaidMode::part;
}

int keypadGridColumns(int n) { return 2 * std::max(1, (n + 5) / 6); }
int keypadGridIndex(int c, int r) { return (c / 2) * 6 + r * 2 + (c % 2); }
int tabletGridColumns(int n) { return 3 * std::max(1, (n + 5) / 6); }
int tabletGridIndex(int c, int r) { return (c / 3) * 6 + r * 3 + (c % 3); }

std::vector<Item> keypadItems(const RowList<Item>& items, const IdIndex<int64_t>& counts) {
  std::vector<Item> out;
  for (const Item& i : items)
    if (i.code) out.push_back(i);
  std::stable_sort(out.begin(), out.end(), [&](const Item& a, const Item& b) {
    const int64_t ca = counts.valueOr(a.id, 0), cb = counts.valueOr(b.id, 0);
    if (ca != cb) return ca > cb;
    return a.id < b.id;
  });
  return out;
}

KeypadEntryScreen::KeypadEntryScreen(BookGeneration& gen, PurchaseDraftCubit& draft, bool tablet, QWidget* parent)
    : QWidget(parent), gen_(gen), ledger_(gen.ledger()), draft_(&draft), tablet_(tablet) {
  setObjectName(QStringLiteral("KeypadEntryScreen"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#KeypadEntryScreen { background: #F5F6F8; }"));
  // Keyboard digits act once the screen was clicked; the shell's Tab order stays its own.
  setFocusPolicy(Qt::ClickFocus);
  undoTimer_ = new QTimer(this);
  undoTimer_->setObjectName(QStringLiteral("undoOfferTimer"));
  undoTimer_->setSingleShot(true);
  undoTimer_->setInterval(1000);
  connect(undoTimer_, &QTimer::timeout, this, [this] {
    undoDraft_.reset();
    refreshBars();
  });
  lastLineList_ = draft.state().lines;
  build();
  // The keys are reached by the keypad and the keyboard, not by Tab.
  for (QWidget* w : findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
  connect(&draft, &StateHolderBase::changed, this, &KeypadEntryScreen::onDraftChanged);
  connect(&ledger_, &StateHolderBase::changed, this, &KeypadEntryScreen::refresh);
  new KeyboardToKeypad(this);
  refresh();
}

KeypadEntryScreen::~KeypadEntryScreen() { undoTimer_->stop(); }

bool KeypadEntryScreen::live() const { return draft_ && !draft_->isClosed() && !ledger_.isClosed(); }
const PurchaseDraft& KeypadEntryScreen::d() const { return draft_->state(); }

bool KeypadEntryScreen::paying() const { return !typingTotal_ && paidBox_ && paidModeOf(d()) == PaidMode::part; }

const DraftLine* KeypadEntryScreen::selectedLine() const {
  if (!selected_) return nullptr;
  for (const DraftLine& l : d().lines)
    if (l.id == *selected_) return &l;
  return nullptr;
}

const DraftLine* KeypadEntryScreen::boxLine() const { return box_ ? selectedLine() : nullptr; }

KeypadEntryScreen::Target KeypadEntryScreen::target() const {
  if (typingTotal_) return Target::total;
  if (paying()) return Target::paid;
  if (boxLine()) return Target::box;
  return Target::typed;
}

bool KeypadEntryScreen::undoRemoveShown() const {
  return undoDraft_ && draft_ && changes_ == afterRemoval_ && undoTimer_->isActive();
}

void KeypadEntryScreen::reject() {
  ++rejects_;
  if (!shake_) {
    shake_ = new QVariantAnimation(this);
    shake_->setDuration(350);
    shake_->setStartValue(0.0);
    shake_->setEndValue(1.0);
    connect(shake_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      const double x = v.toDouble();
      figure_->setContentsMargins(0, 0, static_cast<int>(std::lround(std::sin(x * 6 * M_PI) * 8 * (1 - x))) + 8, 0);
    });
    connect(shake_, &QVariantAnimation::finished, this, [this] { figure_->setContentsMargins(0, 0, 0, 0); });
  }
  shake_->stop();
  shake_->start();
}

// ---- keys ----

QString KeypadEntryScreen::boxText() const {
  const DraftLine* l = boxLine();
  if (!l) return {};
  switch (*box_) {
    case Box::kg: return qs(l->kg);
    case Box::bag: return qs(l->bag);
    case Box::rate: return qs(l->rate);
  }
  return {};
}

void KeypadEntryScreen::setBoxText(const QString& t) {
  const DraftLine* l = boxLine();
  if (!l) return;
  fresh_ = false;
  LineEdit e;
  if (*box_ == Box::kg) e.kg = str(t);
  if (*box_ == Box::bag) e.bag = str(t);
  if (*box_ == Box::rate) e.rate = str(t);
  draft_->updateLine(l->id, e);
}

void KeypadEntryScreen::typeTotal(const QString& t) {
  typedTotal_ = t;
  if (const auto m = parseMoney(str(t))) draft_->setTotal(*m);
}

void KeypadEntryScreen::key(const QString& label) {
  if (!live()) return;
  hideCurrentSnack(this);
  const Target tg = target();
  QString start;
  int decimals = 3;
  double max = 99999.999;
  switch (tg) {
    case Target::total: start = typedTotal_; decimals = 2; max = 9999999.99; break;
    case Target::paid: start = qs(d().paid); decimals = 2; max = 9999999.99; break;
    case Target::box:
      start = fresh_ ? QString() : boxText();
      if (*box_ == Box::rate) { decimals = 2; max = 9999999.99; }
      break;
    case Target::typed: start = typed_; break;
  }
  const auto next = keypadAppend(str(start), str(label), decimals, max);
  if (!next) {
    reject();
    refresh();
    return;
  }
  click();
  const QString n = qs(*next);
  switch (tg) {
    case Target::total: typeTotal(n); break;
    case Target::paid: draft_->setPaid(str(n)); break;
    case Target::box: setBoxText(n); break;
    case Target::typed: typed_ = n; break;
  }
  refresh();
}

void KeypadEntryScreen::backspace(bool held) {
  if (!live()) return;
  const Target tg = target();
  auto cut = [held](const QString& s) { return held ? QString() : qs(keypadBackspace(str(s))); };
  if (held && tg == Target::typed && typed_.isEmpty()) {
    clearBill();
    return;
  }
  click();
  switch (tg) {
    case Target::total: typeTotal(cut(typedTotal_)); break;
    case Target::paid: draft_->setPaid(str(cut(qs(d().paid)))); break;
    case Target::box: setBoxText(cut(boxText())); break;
    case Target::typed: typed_ = cut(typed_); break;
  }
  refresh();
}

void KeypadEntryScreen::addItem(const std::string& itemId) {
  if (!live()) return;
  const double w = format::parseNum(typed_).value_or(0);
  if (typingTotal_ || paying() || !(w > 0)) {
    reject();
    return;
  }
  click();
  hideCurrentSnack(this);
  const LedgerState& L = ledger_.state();
  const auto rate = suggestedRate(itemId, L.latest(), L.bills(), L.trades());
  draft_->addLines({DraftEntry{itemId, w, rate}});
  typed_.clear();
  if (!d().lines.empty()) selected_ = d().lines.back().id;
  box_.reset();
  open_.reset();
  refresh();
}

void KeypadEntryScreen::rupeeKey() {
  if (!live()) return;
  if (!typed_.isEmpty()) {
    const DraftLine* l = selectedLine();
    const double v = format::parseNum(typed_).value_or(0);
    if (typingTotal_ || paying() || !l || !(v > 0) || decimalsOf(typed_) > 2) {
      reject();
      return;
    }
    click();
    hideCurrentSnack(this);
    LineEdit e;
    e.rate = str(withoutTrailingPoint(typed_));
    draft_->updateLine(l->id, e);
    typed_.clear();
    refresh();
    return;
  }
  const DraftLine* l = selectedLine();
  if (!l && !d().lines.empty()) l = &d().lines.back();
  if (typingTotal_ || paying() || !l) {
    reject();
    return;
  }
  pickBox(l->id, Box::rate);
}

void KeypadEntryScreen::bagKey() {
  if (!live()) return;
  const DraftLine* l = selectedLine();
  if (!l && !d().lines.empty()) l = &d().lines.back();
  if (typingTotal_ || paying() || !l) {
    reject();
    return;
  }
  if (typed_.isEmpty()) {
    pickBox(l->id, Box::bag);
    return;
  }
  const QString s = withoutTrailingPoint(typed_);
  const double k = format::parseNum(qs(l->kg)).value_or(0);
  const auto w = parseWeight(str(s));
  if (!w || !(k <= 0 || (*w >= 0 && *w < k))) {
    reject();
    return;
  }
  click();
  LineEdit e;
  e.bag = str(s);
  draft_->updateLine(l->id, e);
  typed_.clear();
  refresh();
}

void KeypadEntryScreen::pickBox(int64_t lineId, Box box) {
  if (!live()) return;
  click();
  hideCurrentSnack(this);
  selected_ = lineId;
  open_ = lineId;
  box_ = box;
  fresh_ = true;
  typed_.clear();
  typingTotal_ = false;
  typedTotal_.clear();
  paidBox_ = false;
  refresh();
}

void KeypadEntryScreen::clearBill() {
  if (d().isEmpty() || d().billId) {
    reject();
    return;
  }
  const PurchaseDraft before = d();
  draft_->clear();
  paidBox_ = false;
  showErrors_ = false;
  selected_.reset();
  box_.reset();
  open_.reset();
  showBillCleared(this, *draft_, before);
  refresh();
}

// ---- lines ----

void KeypadEntryScreen::selectLine(int64_t id) {
  click();
  selected_ = id;
  box_.reset();
  if (open_ != id) open_.reset();
  refresh();
}

void KeypadEntryScreen::toggleOpen(int64_t id) {
  click();
  box_.reset();
  fresh_ = false;
  if (open_ == id) {
    open_.reset();
  } else {
    open_ = id;
    selected_ = id;
  }
  refresh();
}

void KeypadEntryScreen::leaveBox() {
  click();
  box_.reset();
  open_.reset();
  fresh_ = false;
  refresh();
}

void KeypadEntryScreen::removeLine(int64_t id) {
  if (!live()) return;
  click();
  const PurchaseDraft before = d();
  draft_->removeLine(id);
  if (selected_ == id) {
    selected_.reset();
    box_.reset();
    open_.reset();
  }
  undoDraft_ = before;
  afterRemoval_ = changes_;
  undoTimer_->start();
  refresh();
}

void KeypadEntryScreen::undoRemove() {
  if (!undoDraft_ || !live()) return;
  click();
  undoTimer_->stop();
  const PurchaseDraft back = *undoDraft_;
  undoDraft_.reset();
  draft_->restore(back);
  refresh();
}

// ---- footer ----

void KeypadEntryScreen::cyclePaid() {
  if (!live() || !d().partyId) return;
  click();
  typingTotal_ = false;
  typedTotal_.clear();
  box_.reset();
  open_.reset();
  switch (paidModeOf(d())) {
    case PaidMode::full:
      draft_->setPaid("0");
      draft_->setPaidFull(false);
      paidBox_ = false;
      break;
    case PaidMode::later:
      draft_->setPaid("");
      paidBox_ = true;
      break;
    case PaidMode::part:
      draft_->setPaid("");
      draft_->setPaidFull(true);
      paidBox_ = false;
      break;
  }
  refresh();
}

void KeypadEntryScreen::toggleRounding() {
  if (!live()) return;
  if (d().lines.empty()) {
    reject();
    return;
  }
  click();
  typingTotal_ = !typingTotal_;
  paidBox_ = false;
  typedTotal_.clear();
  box_.reset();
  open_.reset();
  refresh();
}

void KeypadEntryScreen::exact() {
  if (!live()) return;
  click();
  draft_->setExact();
  typingTotal_ = false;
  typedTotal_.clear();
  refresh();
}

void KeypadEntryScreen::tapFigure() {
  if (!live()) return;
  if (typingTotal_) {
    toggleRounding();
  } else if (paidModeOf(d()) == PaidMode::part) {
    paidBox_ = !paidBox_;
    refresh();
  }
}

void KeypadEntryScreen::clearTyped() {
  if (!live()) return;
  click();
  switch (target()) {
    case Target::total: typeTotal(QString()); break;
    case Target::paid: draft_->setPaid(""); break;
    case Target::box: setBoxText(QString()); break;
    case Target::typed: typed_.clear(); break;
  }
  refresh();
}

void KeypadEntryScreen::onDraftChanged() {
  if (!live()) return;
  // A new line list ends total mode.
  ++changes_;
  if (typingTotal_ && !sameLines(d().lines, lastLineList_)) {
    typingTotal_ = false;
    typedTotal_.clear();
  }
  lastLineList_ = d().lines;
  refresh();
}

QCoro::Task<> KeypadEntryScreen::choosePaidWith() {
  try {
    if (!live()) co_return;
    QPointer<KeypadEntryScreen> self(this);
    auto task = showPaidWith(this, ledger_, d().paidAmount(), d().paidWith);
    const auto rows = co_await std::move(task);
    if (!self || !live() || !rows) co_return;
    draft_->setPaidWith(*rows);
  } catch (const std::exception&) {
  }
}

// ---- saving ----

QCoro::Task<> KeypadEntryScreen::save() {
  QPointer<KeypadEntryScreen> self(this);
  try {
    auto task = saveImpl();
    co_await std::move(task);
  } catch (const std::exception&) {
    if (!self) co_return;
    saving_ = false;
    refresh();
    showSnack(this, l10nOf(this).billSaveFailed());
  }
}

QCoro::Task<> KeypadEntryScreen::saveImpl() {
  if (saving_ || !live()) co_return;
  QPointer<KeypadEntryScreen> self(this);
  PurchaseSaveHooks hooks;
  hooks.announceEdit = true;
  hooks.beforeWrite = [this] {
    click();
    saving_ = true;
    refresh();
  };
  hooks.afterWrite = [this] {
    // One reset whatever the write answered; a failed write keeps the bill as it is.
    saving_ = false;
    showErrors_ = false;
    paidBox_ = false;
    typingTotal_ = false;
    typedTotal_.clear();
    typed_.clear();
    selected_.reset();
    box_.reset();
    open_.reset();
    refresh();
  };
  auto task = savePurchase(this, ledger_, *draft_, std::move(hooks));
  const PurchaseSaveResult r = co_await std::move(task);
  if (!self) co_return;
  switch (r.outcome) {
    case PurchaseSaveOutcome::refused:
      reject();
      showErrors_ = true;
      refresh();
      break;
    case PurchaseSaveOutcome::deleted:
    case PurchaseSaveOutcome::savedEdit:
      // The screen goes back to the new-purchase draft.
      if (!gen_.purchasePanel().isClosed()) gen_.purchasePanel().endEdit();
      break;
    default:
      break;
  }
}

// ---- the party ----

QCoro::Task<> KeypadEntryScreen::pickFarmer() {
  QPointer<KeypadEntryScreen> self(this);
  try {
    auto task = pickFarmerImpl();
    co_await std::move(task);
  } catch (const std::exception&) {
    if (!self) co_return;
    addingParty_ = false;
    showSnack(this, l10nOf(this).partyAddFailed());
  }
}

QCoro::Task<> KeypadEntryScreen::pickFarmerImpl() {
  if (!live()) co_return;
  click();
  QPointer<KeypadEntryScreen> self(this);
  auto chosen = std::make_shared<std::optional<FarmerOption>>();
  auto* sheet = new FarmerSheet(ledger_);
  Overlay* o = Overlay::show(this, sheet, Overlay::Placement::bottomSheet);
  connect(sheet, &FarmerSheet::picked, o, [o, chosen](const FarmerOption& opt) {
    *chosen = opt;
    o->finish(true);
  });
  auto task = Overlay::answer(o);
  const QVariant answer = co_await std::move(task);
  if (!self || !live() || !answer.isValid() || !*chosen) co_return;
  const FarmerOption option = **chosen;
  // One new party at a time: a second new name picked meanwhile adds nothing.
  if (option.newName && addingParty_) co_return;
  const uint64_t pick = ++picks_;
  if (option.newName) {
    addingParty_ = true;
    QPointer<PurchaseDraftCubit> holder = draft_;
    auto add = ledger_.addParty(PartiesCompanion::insert(option.newName->toStdString()));
    const std::string id = co_await std::move(add);
    if (!self) co_return;
    addingParty_ = false;
    // A later pick, or another draft holder by now, keeps its own party.
    if (!live() || holder != draft_ || pick != picks_) co_return;
    draft_->setParty(id);
  } else if (option.party) {
    draft_->setParty(option.party->id);
  } else {
    draft_->setParty(std::nullopt);
    draft_->setPaid("");
    draft_->setPaidFull(true);
    paidBox_ = false;
  }
  refresh();
}

QCoro::Task<> KeypadEntryScreen::openLineForm(int64_t lineId) {
  try {
    if (!live()) co_return;
    auto* form = new LineForm(ledger_, *draft_, lineId);
    auto task = showFormSheet(this, form);
    co_await std::move(task);
  } catch (const std::exception&) {
  }
}

// ---- keyboard ----

bool KeypadEntryScreen::isKeypadKey(const QKeyEvent& e) {
  const Qt::KeyboardModifiers mods = e.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  if (mods & Qt::AltModifier) return false;
  // Ctrl+Enter saves here as it does in the purchase form.
  if (e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) return true;
  if (mods != Qt::NoModifier) return false;
  if (e.key() == Qt::Key_Backspace) return true;
  const QString t = e.text();
  return t.size() == 1 && ((t[0].isDigit() && t[0].unicode() < 128) || t[0] == QLatin1Char('.'));
}

bool KeypadEntryScreen::typeKey(const QKeyEvent& e) {
  if (!isKeypadKey(e)) return false;
  if (e.key() == Qt::Key_Backspace) {
    backspace(false);
  } else if (e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter) {
    if (!saving_ && !e.isAutoRepeat()) save();
  } else {
    key(e.text());
  }
  return true;
}

void KeypadEntryScreen::keyPressEvent(QKeyEvent* e) {
  if (!typeKey(*e)) {
    QWidget::keyPressEvent(e);
    return;
  }
  e->accept();
}

void KeypadEntryScreen::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange && draft_) {
    gridKey_.clear();
    refresh();
  }
}

}  // namespace kestrava
