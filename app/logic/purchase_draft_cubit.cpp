/*
 * Holds the purchase bill being typed, its lines kept as field texts, and turns it into trades
 * when it is saved. Edits build a new draft and hand it to change, which counts a version and
 * publishes. Adding, removing and retyping lines goes through setLines, which also drops the
 * picked round-off. save writes a new bill or replaces the stored one and then starts a fresh
 * draft; undo deletes the bill and puts its draft back. Changes to the bag rule and the default
 * rounding arrive through signals.
 */
#include "logic/purchase_draft_cubit.h"

#include <algorithm>
#include <set>

#include "domain/number_text.h"
#include "l10n/format.h"

namespace kestrava {

namespace {

// qty without its grouping commas: the text a field holds.
std::string qtyField(double x) {
  std::string s = format::qty(x).toStdString();
  s.erase(std::remove(s.begin(), s.end(), ','), s.end());
  return s;
}

std::optional<int64_t> wholeNumber(std::string_view text) {
  const std::string_view t = trimBlanks(text);
  // Eighteen digits stay below the int64_t limit of about 9.2e18, so the loop cannot overflow.
  // Blank text, "-3" and "12a" give no value.
  if (t.empty() || t.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char ch : t) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  return v;
}

}  // namespace

DraftLine draftLineOf(const Trade& t, int64_t id) {
  DraftLine l;
  l.id = id;
  l.itemId = t.itemId;
  l.kg = qtyField(t.quantity);
  l.rate = moneyFieldText(t.rate);
  // No count becomes blank and a count of 0 becomes "0", so storedLineOf can tell the two apart
  // when it reads the text back.
  l.bags = t.bags ? std::to_string(*t.bags) : std::string();
  l.deduction = t.deductionPct != 0 ? qtyField(t.deductionPct) : std::string();
  // Always filled, so a stored tare (0 included) is never replaced by the rule.
  l.bag = qtyField(t.bagKg);
  l.more = t.bags.has_value();
  return l;
}

TradesCompanion storedLineOf(const DraftLine& l) {
  TradesCompanion t;
  t.itemId = l.itemId;
  t.quantity = parseNum(l.kg).value_or(0);
  t.bags = wholeNumber(l.bags);
  t.deductionPct = parseNum(l.deduction).value_or(0);
  // An edited bag text wins and counts as 0 when it does not parse; otherwise the weight the rule
  // gave is stored.
  t.bagKg = l.bagEdited() ? parseWeight(trimBlanks(l.bag)).value_or(0) : l.ruleBag;
  t.rate = parseMoney(l.rate).value_or(0);
  return t;
}

// `rounding` may be null, as edit passes it: no default is followed then, and rounding_ starts as
// none. With it, a draft without a billId takes the default over the rounding it came with, while
// a stored bill keeps its own.
PurchaseDraftCubit::PurchaseDraftCubit(BagRuleCubit& bagRule, std::optional<PurchaseDraft> initial,
                                       LineRoundingCubit* rounding, QObject* parent)
    : StateHolder(
          [&] {
            PurchaseDraft d = initial ? *initial : PurchaseDraft();
            if (!d.billId && rounding) d.lineRounding = rounding->state();
            return d;
          }(),
          parent),
      rule_(bagRule.state()),
      rounding_(rounding ? rounding->state() : LineRounding::none) {
  ruleSub_ = connect(&bagRule, &StateHolderBase::changed, this, [this, &bagRule] { setRule(bagRule.state()); });
  if (rounding) {
    roundingSub_ =
        connect(rounding, &StateHolderBase::changed, this, [this, rounding] { setLineRounding(rounding->state()); });
  }
}

PurchaseDraftCubit::~PurchaseDraftCubit() {
  disconnect(ruleSub_);
  disconnect(roundingSub_);
}

void PurchaseDraftCubit::close() {
  disconnect(ruleSub_);
  disconnect(roundingSub_);
  StateHolder::close();
}

void PurchaseDraftCubit::change(PurchaseDraft next) {
  // save compares this count to see whether anything changed while its write was waiting, so a
  // publish that bypassed this method would go unnoticed there.
  ++version_;
  publish(std::move(next));
}

double PurchaseDraftCubit::ruleBagFor(const std::string& kgText) const {
  // Text that is not a number counts as 0 kg.
  return defaultBagKg(parseNum(kgText).value_or(0), rule_);
}

void PurchaseDraftCubit::setLines(std::vector<DraftLine> lines) {
  const PurchaseDraft& d = state();
  PurchaseDraftChanges c;
  c.lines = std::move(lines);
  c.pickedRoundOff = std::optional<Paise>();
  // The round-off was picked for the old sum, so it goes with the old lines. The flag records that
  // a value other than 0 was dropped: after a pick of -50 the first call sets it, and later calls,
  // with no pick left, keep it until setRoundOff clears it.
  c.roundOffReset = d.roundOffReset || (d.pickedRoundOff && *d.pickedRoundOff != 0);
  change(d.copyWith(c));
}

int64_t PurchaseDraftCubit::addLine(const std::string& itemId, std::optional<Paise> rate) {
  // Neither clear nor save sets the counter back, so a line typed during a save cannot share an id
  // with the lines being saved.
  const int64_t id = counter_++;
  DraftLine l;
  l.id = id;
  l.itemId = itemId;
  l.rate = rate ? moneyFieldText(*rate) : std::string();
  auto lines = state().lines;
  lines.push_back(std::move(l));
  setLines(std::move(lines));
  return id;
}

void PurchaseDraftCubit::addLines(const std::vector<DraftEntry>& entries) {
  auto lines = state().lines;
  for (const auto& e : entries) {
    DraftLine l;
    l.id = counter_++;
    l.itemId = e.itemId;
    l.kg = qtyField(e.kg);
    l.rate = e.rate ? moneyFieldText(*e.rate) : std::string();
    l.ruleBag = defaultBagKg(e.kg, rule_);
    lines.push_back(std::move(l));
  }
  // One call for the whole batch, so listeners hear of a single change.
  setLines(std::move(lines));
}

void PurchaseDraftCubit::updateLine(int64_t lineId, const LineEdit& edit) {
  auto lines = state().lines;
  bool sameTexts = false;
  for (auto& l : lines) {
    if (l.id != lineId) continue;
    DraftLine next = l.copyWith({.typed = edit});
    // A second step, because the rule's bag weight depends on the kg text the edit has just set.
    next = next.copyWith({.ruleBag = ruleBagFor(next.kg)});
    sameTexts = next.kg == l.kg && next.rate == l.rate && next.bag == l.bag;
    l = std::move(next);
  }
  if (sameTexts) {
    // Only `more` changed (or the same texts again): the picked round-off stays.
    change(state().copyWith({.lines = std::move(lines)}));
    return;
  }
  setLines(std::move(lines));
}

void PurchaseDraftCubit::removeLine(int64_t lineId) {
  auto lines = state().lines;
  lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const DraftLine& l) { return l.id == lineId; }),
              lines.end());
  setLines(std::move(lines));
}

void PurchaseDraftCubit::setTotal(Paise total) {
  if (total < 0) return;
  // The total is reached through the round-off: lines adding up to 10040 and a total of 10000 give
  // -40.
  setRoundOff(subPaise(total, state().lineTotal()));
}

void PurchaseDraftCubit::setRoundOff(Paise roundOff) {
  PurchaseDraftChanges c;
  c.pickedRoundOff = std::optional<Paise>(roundOff);
  c.roundOffReset = false;
  change(state().copyWith(c));
}

void PurchaseDraftCubit::setExact() { setRoundOff(0); }

void PurchaseDraftCubit::setParty(std::optional<std::string> partyId) {
  PurchaseDraftChanges c;
  c.partyId = std::move(partyId);
  change(state().copyWith(c));
}

void PurchaseDraftCubit::setPaid(const std::string& text) {
  // Typing an amount, like ticking paid in full, takes back an earlier choice to keep the bill
  // pending.
  change(state().copyWith({.keepPending = false, .paid = text}));
}

void PurchaseDraftCubit::setPaidFull(bool paidFull) {
  change(state().copyWith({.keepPending = false, .paidFull = paidFull}));
}

void PurchaseDraftCubit::setPaidWith(std::vector<PaidWithRow> rows) {
  change(state().copyWith({.paidWith = std::move(rows)}));
}

void PurchaseDraftCubit::setKeepPending(bool keep) { change(state().copyWith({.keepPending = keep})); }

void PurchaseDraftCubit::setDate(DateTime date) { change(state().copyWith({.date = std::optional<DateTime>(date)})); }

void PurchaseDraftCubit::setRule(const BagRule& rule) {
  rule_ = rule;
  if (isClosed()) return;
  auto lines = state().lines;
  // Only the rule's weight is replaced, so a line with an edited bag text still stores that text's
  // weight.
  for (auto& l : lines) l = l.copyWith({.ruleBag = ruleBagFor(l.kg)});
  change(state().copyWith({.lines = std::move(lines)}));
}

void PurchaseDraftCubit::setLineRounding(LineRounding rounding) {
  // Kept before the early returns: clear and save give it to the next draft, even when the present
  // one is a stored bill.
  rounding_ = rounding;
  if (isClosed()) return;
  // A stored bill keeps its own rounding.
  if (state().billId) return;
  change(state().copyWith({.lineRounding = rounding}));
}

void PurchaseDraftCubit::setCode(const std::string& text) {
  if (state().code == text) return;
  PurchaseDraft d = state();
  d.code = text;
  change(std::move(d));
}

void PurchaseDraftCubit::clear() {
  PurchaseDraft d;
  d.lineRounding = rounding_;
  change(std::move(d));
}

void PurchaseDraftCubit::restore(const PurchaseDraft& draft) {
  // Restored lines keep their ids, so the counter must pass the highest: ids 3 and 7 with a
  // counter of 5 make it 8.
  for (const auto& l : draft.lines) counter_ = std::max(counter_, l.id + 1);
  change(draft);
}

QCoro::Task<std::optional<SavedDraft>> PurchaseDraftCubit::save(LedgerCubit& ledger) {
  QPointer<PurchaseDraftCubit> self(this);
  // A copy, because the state may change during the waits below; the bill written and the draft
  // handed back for undo must be the same.
  const PurchaseDraft draft = state();
  const uint64_t startVersion = version_;
  if (!draft.isValid()) co_return std::nullopt;
  std::vector<TradesCompanion> trades;
  trades.reserve(draft.lines.size());
  for (const auto& l : draft.lines) trades.push_back(storedLineOf(l));
  const DateTime date = draft.date ? *draft.date : DateTime::now();
  std::string billId;
  if (!draft.billId) {
    BillsInsert opt;
    opt.partyId = draft.partyId;
    opt.note = draft.note;
    opt.roundOff = draft.roundOff();
    opt.lineRounding = draft.lineRounding;
    const auto header = BillsCompanion::insert(TradeKind::purchase, date, opt);
    auto task = ledger.addBill(header, trades, draft.payments().value_or(std::vector<AccountAmount>{}));
    billId = co_await std::move(task);
  } else {
    // Points into the ledger's state, so it is used up in making `bill` before the co_await,
    // during which that state may be replaced.
    const Bill* stored = ledger.state().bill(*draft.billId);
    if (!stored) co_return std::nullopt;
    BillChanges changes;
    changes.date = date;
    changes.partyId = Nullable<std::string>(draft.partyId);
    changes.note = draft.note;
    changes.roundOff = draft.roundOff();
    const Bill bill = stored->copyWith(changes);
    const auto paid = splitRows(draft.paidAmount(), draft.paidWith).value_or(std::vector<AccountAmount>{});
    try {
      auto task = ledger.replaceBill(bill, trades, paid);
      co_await std::move(task);
    } catch (const BillGoneError&) {
      // Deleted meanwhile (here or by sync): nothing was written and the draft stays.
      co_return std::nullopt;
    }
    billId = *draft.billId;
  }
  if (self && !self->isClosed()) {
    // Lines typed while the write was waiting belong to the next bill; keep them. So does the
    // code box's text, which is no part of the bill.
    std::set<int64_t> saved;
    for (const auto& l : draft.lines) saved.insert(l.id);
    PurchaseDraft next;
    next.lineRounding = self->rounding_;
    // The same version means no line was added. Otherwise the ids decide: with 0 and 1 saved and 2
    // added meanwhile, only 2 moves to the next draft.
    if (self->version_ != startVersion)
      for (const auto& l : self->state().lines)
        if (!saved.count(l.id)) next.lines.push_back(l);
    next.code = self->state().code;
    self->change(std::move(next));
  }
  // Answered even when the holder has gone, since the bill is written by now.
  co_return SavedDraft{billId, draft};
}

QCoro::Task<> PurchaseDraftCubit::undo(LedgerCubit& ledger, std::string billId, PurchaseDraft draft) {
  QPointer<PurchaseDraftCubit> self(this);
  // Deleting comes first: if it throws, the holder keeps its present draft and the bill stays
  // stored.
  auto task = ledger.deleteBill(billId);
  co_await std::move(task);
  if (self && !self->isClosed()) {
    // What the code box holds now stays; the bill comes back around it.
    draft.code = self->state().code;
    self->restore(draft);
  }
}

std::unique_ptr<PurchaseDraftCubit> PurchaseDraftCubit::edit(const Bill& bill, const std::vector<Trade>& lines,
                                                             const std::vector<AccountAmount>& payments,
                                                             BagRuleCubit& bagRule) {
  Paise paidSum = 0;
  for (const auto& p : payments) paidSum = addPaise(paidSum, p.amount);
  PurchaseDraft d = PurchaseDraft::forBill(bill.id, bill.note);
  // Starting from the round-off makes this the bill's full total: -20 with lines of 5000 and 3000
  // gives 7980, and payments of exactly 7980 then mark it as paid in full.
  Paise total = bill.roundOff;
  int64_t id = 0;
  for (const auto& t : lines) {
    d.lines.push_back(draftLineOf(t, id++));
    total = addPaise(total, lineAmount(t, bill.lineRounding));
  }
  d.date = bill.date;
  d.partyId = bill.partyId;
  d.paid = moneyFieldText(paidSum);
  d.paidFull = paidSum == total;
  d.paidWith = payRows(payments);
  d.pickedRoundOff = bill.roundOff;
  d.lineRounding = bill.lineRounding;
  // Without a rounding holder, a change of the shop's default cannot reach a bill under edit.
  auto holder = std::make_unique<PurchaseDraftCubit>(bagRule, d, nullptr);
  // The lines took ids 0 to size - 1, so the next one added gets size.
  holder->counter_ = static_cast<int64_t>(lines.size());
  return holder;
}

}  // namespace kestrava
