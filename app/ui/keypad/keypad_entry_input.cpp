/*
 * Turns taps on the keypad screen into edits of a purchase draft. The draft holds the bill; this
 * object holds what is being typed and which line, box or mode is active, and target() decides
 * from that where a key goes. Draft changes come back through onDraftChanged(), and changed()
 * tells listeners to look again. live() guards against a draft or ledger that has closed in the
 * meantime. Saving and picking a party are coroutines, which must check after a wait that this
 * object still exists.
 */
#include "ui/keypad/keypad_entry_input.h"

#include <QTimer>
#include <QWidget>

#include <memory>

#include "domain/entry_limits.h"
#include "domain/keypad_input.h"
#include "domain/ledger_math.h"
#include "domain/market_rates.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/ledger_cubit.h"
#include "logic/purchase_draft_cubit.h"
#include "logic/purchase_panel_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/keypad/farmer_sheet.h"
#include "ui/keypad/line_form.h"
#include "ui/overlay_host.h"
#include "ui/purchase/bill_date_picker.h"
#include "ui/purchase/clear_bill_button.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/purchase/purchase_save.h"
#include "ui/screen_factory.h"
#include "ui/snack_host.h"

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

}  // namespace

// Without a party the bill counts as paid in full, whatever the other fields say. Later is exactly
// the text "0"; an empty paid text is part, still waiting for its amount.
PaidMode paidModeOf(const PurchaseDraft& d) {
  if (!d.partyId || d.paidFull) return PaidMode::full;
  return d.paid == "0" ? PaidMode::later : PaidMode::part;
}

KeypadEntryInput::KeypadEntryInput(BookGeneration& gen, PurchaseDraftCubit& draft, QWidget& screen)
    : QObject(&screen), gen_(gen), ledger_(gen.ledger()), draft_(&draft), screen_(screen) {
  undoTimer_ = new QTimer(this);
  undoTimer_->setObjectName(QStringLiteral("undoOfferTimer"));
  undoTimer_->setSingleShot(true);
  undoTimer_->setInterval(1000);
  connect(undoTimer_, &QTimer::timeout, this, [this] {
    undoDraft_.reset();
    emit undoOfferEnded();
  });
  lastLineList_ = draft.state().lines;
  connect(&draft, &StateHolderBase::changed, this, &KeypadEntryInput::onDraftChanged);
}

KeypadEntryInput::~KeypadEntryInput() { undoTimer_->stop(); }

DayClock& KeypadEntryInput::day() const { return gen_.day(); }

bool KeypadEntryInput::live() const { return draft_ && !draft_->isClosed() && !ledger_.isClosed(); }
const PurchaseDraft& KeypadEntryInput::d() const { return draft_->state(); }
PurchaseDraftCubit* KeypadEntryInput::draft() const { return draft_; }

// The box counts only in part mode, so a change of mode elsewhere stops keys from reaching the
// paid amount even while paidBox_ is still set.
bool KeypadEntryInput::paying() const { return !typingTotal_ && paidBox_ && paidModeOf(d()) == PaidMode::part; }

// Looked up by id on each call, so a line removed meanwhile gives null instead of a stale pointer.
// The result points into the draft's state and should not be kept across an edit.
const DraftLine* KeypadEntryInput::selectedLine() const {
  if (!selected_) return nullptr;
  for (const DraftLine& l : d().lines)
    if (l.id == *selected_) return &l;
  return nullptr;
}

const DraftLine* KeypadEntryInput::boxLine() const { return box_ ? selectedLine() : nullptr; }

// The order is the rule: total mode beats the paid box, which beats a line's box, and a figure
// that belongs nowhere yet collects in typed_.
KeypadEntryInput::Target KeypadEntryInput::target() const {
  if (typingTotal_) return Target::total;
  if (paying()) return Target::paid;
  if (boxLine()) return Target::box;
  return Target::typed;
}

bool KeypadEntryInput::undoRemoveShown() const {
  return undoDraft_ && draft_ && changes_ == afterRemoval_ && undoTimer_->isActive();
}

void KeypadEntryInput::reject() {
  ++rejects_;
  emit rejected();
}

// ---- keys ----

QString KeypadEntryInput::boxText() const {
  const DraftLine* l = boxLine();
  if (!l) return {};
  switch (*box_) {
    case Box::kg:
      return qs(l->kg);
    case Box::bag:
      return qs(l->bag);
    case Box::rate:
      return qs(l->rate);
  }
  return {};
}

// Fills just the open box's field in the edit. Writing ends the fresh state, so the next key
// appends: in a newly picked box showing 52, the keys 4 and 5 give 4, then 45.
void KeypadEntryInput::setBoxText(const QString& t) {
  const DraftLine* l = boxLine();
  if (!l) return;
  fresh_ = false;
  LineEdit e;
  if (*box_ == Box::kg) e.kg = str(t);
  if (*box_ == Box::bag) e.bag = str(t);
  if (*box_ == Box::rate) e.rate = str(t);
  draft_->updateLine(l->id, e);
}

// The text is kept even when it does not parse, so typing can go on; the draft's total then stays
// as it was.
void KeypadEntryInput::typeTotal(const QString& t) {
  typedTotal_ = t;
  if (const auto m = parseMoney(str(t))) draft_->setTotal(*m);
}

void KeypadEntryInput::key(const QString& label) {
  if (!live()) return;
  hideCurrentSnack(&screen_);
  // Read once, so the figure is written back where it was taken from. The limits depend on it too:
  // those for weights by default, those for rupees for the total, the paid amount and a rate.
  const Target tg = target();
  QString start;
  int decimals = kEntryKgDecimals;
  double max = kMaxEntryKg;
  const auto money = [&] {
    decimals = kEntryMoneyDecimals;
    max = kMaxEntryRupees;
  };
  switch (tg) {
    case Target::total:
      start = typedTotal_;
      money();
      break;
    case Target::paid:
      start = qs(d().paid);
      money();
      break;
    case Target::box:
      start = fresh_ ? QString() : boxText();
      if (*box_ == Box::rate) money();
      break;
    case Target::typed:
      start = typed_;
      break;
  }
  const auto next = keypadAppend(str(start), str(label), decimals, max);
  if (!next) {
    reject();
    emit changed();
    return;
  }
  click();
  const QString n = qs(*next);
  switch (tg) {
    case Target::total:
      typeTotal(n);
      break;
    case Target::paid:
      draft_->setPaid(str(n));
      break;
    case Target::box:
      setBoxText(n);
      break;
    case Target::typed:
      typed_ = n;
      break;
  }
  emit changed();
}

void KeypadEntryInput::backspace(bool held) {
  if (!live()) return;
  const Target tg = target();
  auto cut = [held](const QString& s) { return held ? QString() : qs(keypadBackspace(str(s))); };
  // Holding wipes a whole figure at once; holding with nothing typed goes on to clear the bill.
  // Unlike key(), this ignores fresh_, so a newly picked box has its existing text shortened.
  if (held && tg == Target::typed && typed_.isEmpty()) {
    clearBill();
    return;
  }
  click();
  switch (tg) {
    case Target::total:
      typeTotal(cut(typedTotal_));
      break;
    case Target::paid:
      draft_->setPaid(str(cut(qs(d().paid))));
      break;
    case Target::box:
      setBoxText(cut(boxText()));
      break;
    case Target::typed:
      typed_ = cut(typed_);
      break;
  }
  emit changed();
}

// An item is added as soon as its code cannot grow into a longer one. With the codes A, AB and C,
// the letter C adds at once, A waits for B or for endCode(), and A followed by X is rejected and
// forgotten.
void KeypadEntryInput::codeLetter(QChar letter) {
  if (!live()) return;
  const QString code = typedCode_ + letter.toUpper();
  const std::string c = str(code);
  const Item* exact = nullptr;
  bool longer = false;
  for (const Item& i : ledger_.state().items()) {
    if (!i.code || i.code->rfind(c, 0) != 0) continue;
    if (*i.code == c)
      exact = &i;
    else
      longer = true;
  }
  if (!exact && !longer) {
    typedCode_.clear();
    reject();
    emit changed();
    return;
  }
  typedCode_ = code;
  if (exact && !longer) {
    const std::string id = exact->id;
    typedCode_.clear();
    addItem(id);
  }
  emit changed();
}

// Returns whether a code was pending, not whether an item was found: an unknown code is dropped
// and rejected, and still gives true.
bool KeypadEntryInput::endCode(bool pick) {
  if (typedCode_.isEmpty()) return false;
  const std::string c = str(typedCode_);
  typedCode_.clear();
  if (pick && live()) {
    const Item* item = ledger_.state().codes().find(c);
    if (item)
      addItem(std::string(item->id));
    else
      reject();
  }
  emit changed();
  return true;
}

bool KeypadEntryInput::codeBackspace() {
  if (typedCode_.isEmpty()) return false;
  typedCode_.chop(1);
  emit changed();
  return true;
}

void KeypadEntryInput::addItem(const std::string& itemId) {
  if (!live()) return;
  typedCode_.clear();
  // Needs a typed weight above zero, and refuses while keys go to the total or the paid amount.
  // Text that does not parse counts as 0, and the form !(w > 0) refuses a NaN as well.
  const double w = format::parseNum(typed_).value_or(0);
  if (typingTotal_ || paying() || !(w > 0)) {
    reject();
    return;
  }
  click();
  hideCurrentSnack(&screen_);
  const LedgerState& L = ledger_.state();
  const auto rate = suggestedRate(itemId, L.latest(), L.bills(), L.trades());
  draft_->addLines({DraftEntry{itemId, w, rate}});
  typed_.clear();
  if (!d().lines.empty()) selected_ = d().lines.back().id;
  box_.reset();
  open_.reset();
  emit changed();
}

void KeypadEntryInput::rupeeKey() {
  if (!live()) return;
  if (!typed_.isEmpty()) {
    const DraftLine* l = selectedLine();
    const double v = format::parseNum(typed_).value_or(0);
    // A typed figure needs a selected line; the empty case below may fall back to the last one. A
    // third decimal is refused: 52.5 passes, 52.125 does not.
    if (typingTotal_ || paying() || !l || !(v > 0) || decimalsOf(typed_) > 2) {
      reject();
      return;
    }
    click();
    hideCurrentSnack(&screen_);
    LineEdit e;
    e.rate = str(withoutTrailingPoint(typed_));
    draft_->updateLine(l->id, e);
    typed_.clear();
    emit changed();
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

void KeypadEntryInput::bagKey() {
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
  // The bag has to weigh less than the line: against a kg of 50, a parsed 49.5 passes and 50 is
  // refused. A line with no weight yet has nothing to compare with, so whatever parses is taken.
  if (!w || !(k <= 0 || (*w >= 0 && *w < k))) {
    reject();
    return;
  }
  click();
  LineEdit e;
  e.bag = str(s);
  draft_->updateLine(l->id, e);
  typed_.clear();
  emit changed();
}

// Total mode and the paid box are switched off because target() puts both before a line's box.
// fresh_ makes the first key replace the old value instead of appending to it.
void KeypadEntryInput::pickBox(int64_t lineId, Box box) {
  if (!live()) return;
  click();
  hideCurrentSnack(&screen_);
  selected_ = lineId;
  open_ = lineId;
  box_ = box;
  fresh_ = true;
  typed_.clear();
  typingTotal_ = false;
  typedTotal_.clear();
  paidBox_ = false;
  emit changed();
}

void KeypadEntryInput::clearBill() {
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
  showBillCleared(&screen_, *draft_, before);
  emit changed();
}

// ---- lines ----

void KeypadEntryInput::selectLine(int64_t id) {
  click();
  selected_ = id;
  box_.reset();
  // Keeps the rule that open_, when set, is the selected line; removeLine() relies on it when it
  // resets both together.
  if (open_ != id) open_.reset();
  emit changed();
}

void KeypadEntryInput::toggleOpen(int64_t id) {
  click();
  box_.reset();
  fresh_ = false;
  if (open_ == id) {
    open_.reset();
  } else {
    open_ = id;
    selected_ = id;
  }
  emit changed();
}

void KeypadEntryInput::leaveBox() {
  click();
  box_.reset();
  open_.reset();
  fresh_ = false;
  emit changed();
}

void KeypadEntryInput::removeLine(int64_t id) {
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
  // Read after removeLine(), so a change signalled by the removal itself is already counted and
  // does not end the offer; a later one does.
  afterRemoval_ = changes_;
  undoTimer_->start();
  emit changed();
}

void KeypadEntryInput::undoRemove() {
  if (!undoDraft_ || !live()) return;
  click();
  undoTimer_->stop();
  const PurchaseDraft back = *undoDraft_;
  // Dropped before restore(), so that listeners woken by the restored draft find no offer left;
  // hence the copy above.
  undoDraft_.reset();
  draft_->restore(back);
  emit changed();
}

void KeypadEntryInput::useRateHint(const std::string& itemId, int64_t rate) {
  const DraftLine* l = live() ? selectedLine() : nullptr;
  if (!l || l->itemId != itemId) {
    reject();
    return;
  }
  click();
  LineEdit e;
  e.rate = format::moneyField(rate).toStdString();
  draft_->updateLine(l->id, e);
}

// ---- footer ----

void KeypadEntryInput::cyclePaid() {
  if (!live() || !d().partyId) return;
  click();
  typingTotal_ = false;
  typedTotal_.clear();
  box_.reset();
  open_.reset();
  // Goes round full, later, part, full. From full, "0" is set before the full flag falls; the
  // other way round the mode could read as part in between. From later, emptying the text is
  // enough, as paidModeOf() reads that as part.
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
  emit changed();
}

void KeypadEntryInput::toggleRounding() {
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
  emit changed();
}

void KeypadEntryInput::exact() {
  if (!live()) return;
  click();
  draft_->setExact();
  typingTotal_ = false;
  typedTotal_.clear();
  emit changed();
}

void KeypadEntryInput::tapFigure() {
  if (!live()) return;
  if (typingTotal_) {
    toggleRounding();
  } else if (paidModeOf(d()) == PaidMode::part) {
    paidBox_ = !paidBox_;
    emit changed();
  }
}

void KeypadEntryInput::clearTyped() {
  if (!live()) return;
  click();
  switch (target()) {
    case Target::total:
      typeTotal(QString());
      break;
    case Target::paid:
      draft_->setPaid("");
      break;
    case Target::box:
      setBoxText(QString());
      break;
    case Target::typed:
      typed_.clear();
      break;
  }
  emit changed();
}

void KeypadEntryInput::toggleKeepPending() {
  if (!live()) return;
  click();
  draft_->setKeepPending(!d().keepPending);
}

void KeypadEntryInput::onDraftChanged() {
  if (!live()) return;
  // A new line list ends total mode.
  ++changes_;
  // Typing a total changes the draft too and comes back here with the same lines; without the
  // comparison the mode would end at its first digit.
  if (typingTotal_ && !sameLines(d().lines, lastLineList_)) {
    typingTotal_ = false;
    typedTotal_.clear();
  }
  lastLineList_ = d().lines;
  emit changed();
}

QCoro::Task<> KeypadEntryInput::choosePaidWith() {
  try {
    if (!live()) co_return;
    QPointer<KeypadEntryInput> self(this);
    auto task = showPaidWith(&screen_, ledger_, d().paidAmount(), d().paidWith);
    const auto rows = co_await std::move(task);
    // self is tested first, because live() reads members of an object that may have gone with the
    // screen during the wait.
    if (!self || !live() || !rows) co_return;
    draft_->setPaidWith(*rows);
  } catch (const std::exception&) {
  }
}

// ---- saving ----

QCoro::Task<> KeypadEntryInput::save() {
  QPointer<KeypadEntryInput> self(this);
  try {
    auto task = saveImpl();
    co_await std::move(task);
  } catch (const std::exception&) {
    if (!self) co_return;
    // An exception can skip afterWrite, so the flag is lowered here; left up, it would make
    // saveImpl() turn later saves away.
    saving_ = false;
    emit changed();
    showSnack(&screen_, l10nOf(&screen_).billSaveFailed());
  }
}

QCoro::Task<> KeypadEntryInput::saveImpl() {
  if (saving_ || !live()) co_return;
  QPointer<KeypadEntryInput> self(this);
  PurchaseSaveHooks hooks;
  hooks.announceEdit = true;
  hooks.beforeWrite = [this] {
    click();
    saving_ = true;
    emit changed();
  };
  hooks.afterWrite = [this] {
    // One reset whatever the write answered; a failed write keeps the bill as it is.
    saving_ = false;
    showErrors_ = false;
    paidBox_ = false;
    typingTotal_ = false;
    typedTotal_.clear();
    typed_.clear();
    typedCode_.clear();
    selected_.reset();
    box_.reset();
    open_.reset();
    emit changed();
  };
  auto task = savePurchase(&screen_, ledger_, *draft_, std::move(hooks));
  const PurchaseSaveResult r = co_await std::move(task);
  if (!self) co_return;
  switch (r.outcome) {
    case PurchaseSaveOutcome::refused:
      reject();
      showErrors_ = true;
      emit changed();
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

QCoro::Task<> KeypadEntryInput::pickFarmer() {
  QPointer<KeypadEntryInput> self(this);
  try {
    auto task = pickFarmerImpl();
    co_await std::move(task);
  } catch (const std::exception&) {
    if (!self) co_return;
    // Left up after a failed insert, this flag would block further new names.
    addingParty_ = false;
    showSnack(&screen_, l10nOf(&screen_).partyAddFailed());
  }
}

QCoro::Task<> KeypadEntryInput::pickFarmerImpl() {
  if (!live()) co_return;
  click();
  QPointer<KeypadEntryInput> self(this);
  auto chosen = std::make_shared<std::optional<FarmerOption>>();
  auto* sheet = new FarmerSheet(ledger_);
  Overlay* o = Overlay::show(&screen_, sheet, Overlay::Placement::bottomSheet);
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
  // Numbers the picks so that a slow insert can tell it was overtaken: if pick 4 adds a new party
  // and pick 5 chooses a known one meanwhile, 4 no longer equals picks_ and the known one stays.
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
    // For a walk-in the paid text and flag go back to full, matching paidModeOf(), so a party
    // chosen later does not inherit an old part payment.
    draft_->setParty(std::nullopt);
    draft_->setPaid("");
    draft_->setPaidFull(true);
    paidBox_ = false;
  }
  emit changed();
}

QCoro::Task<> KeypadEntryInput::openLineForm(int64_t lineId) {
  try {
    if (!live()) co_return;
    // The form works on the draft itself, and no member is touched after the wait, so no QPointer
    // check is needed here.
    auto* form = new LineForm(ledger_, *draft_, lineId);
    auto task = showFormSheet(&screen_, form);
    co_await std::move(task);
  } catch (const std::exception&) {
  }
}

// ---- the date and the other screens ----

void KeypadEntryInput::pickDate() {
  if (draft_) pickBillDate(&screen_, *draft_);
}

void KeypadEntryInput::cancelEdit() { gen_.purchasePanel().endEdit(); }

void KeypadEntryInput::newSale() {
  // The hook may be unset; the tap then does nothing.
  if (gen_.screens().showNewSale) gen_.screens().showNewSale(&screen_, gen_);
}

void KeypadEntryInput::showTodaysRates() {
  if (gen_.screens().showTodaysRates) gen_.screens().showTodaysRates(&screen_, gen_, true);
}

}  // namespace kestrava
