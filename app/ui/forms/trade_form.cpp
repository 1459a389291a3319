/*
 * Enters one line of a purchase or sale together with its bill's date, party, round-off and
 * payment, as a new bill or as an edit of a stored line. The fields and a few members hold the
 * input; amount, line total, round-off and total are worked out from them on demand, and refresh()
 * redraws what depends on them after a change. Signals raised while the form fills its own widgets
 * are held back by two flags, one for the lists and one for the rest. Saving puts its questions
 * one after another, and after these waits it checks that the form and the book's generation still
 * exist before it writes through the ledger.
 */
#include "ui/forms/trade_form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "data/companions.h"
#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "logic/bag_rule_cubit.h"
#include "logic/line_rounding_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/amount_text.h"
#include "ui/controls/date_field.h"
#include "ui/controls/rest_choice.h"
#include "ui/controls/round_off_line.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/form_field.h"
#include "ui/printing/print_flow.h"
#include "ui/printing/print_switch.h"
#include "ui/purchase/paid_with_form.h"
#include "ui/snack_host.h"

namespace kestrava::forms {

namespace {
const QColor kSaleColour(0x15, 0x80, 0x3D);
const QColor kPurchaseColour(0xB4, 0x53, 0x09);
const QColor kRed(0xDC, 0x26, 0x26);

}  // namespace

// The order of these calls matters. The stored values come first because the builders read the
// kind, date, bill and accounts while they make their widgets. The texts are filled in before
// hookUp() connects the quantity, rate and bag fields, so loading a stored line does not count as
// an edit and its round-off survives. Lists, labels and figures come last, when every widget
// exists.
TradeForm::TradeForm(BookGeneration& gen, TradeKind kind, bool fixedKind, std::optional<std::string> partyId,
                     std::optional<Trade> old)
    : FormShell(gen, QStringLiteral("TradeForm")),
      old_(std::move(old)),
      fixedKind_(fixedKind),
      snapshot_(ledgerState()),
      kind_(kind),
      date_(now()),
      partyId_(std::move(partyId)),
      paidWith_{{kCashAccount, ""}},
      rounding_(gen.lineRounding().state()) {
  startFromStored();
  buildHead();
  buildLine();
  buildTotal();
  buildPayment();
  fillFromStored();
  hookUp();
  refreshLists();
  retranslate();
}

// An edit starts from the stored line and its bill.
void TradeForm::startFromStored() {
  // A bill is looked up only for an edit, so a set bill_ implies a set old_, which the code below
  // and in onSave() relies on. If the bill is not in the snapshot, bill_ stays empty and onSave()
  // ends the edit without writing.
  if (old_) {
    if (const Bill* b = snapshot_.bill(old_->billId)) bill_ = *b;
    itemId_ = old_->itemId;
    bags_ = old_->bags;
    deduction_ = old_->deductionPct;
  }
  if (bill_) {
    kind_ = bill_->kind;
    date_ = toQDateTime(bill_->date);
    partyId_ = bill_->partyId;
    rounding_ = bill_->lineRounding;
    paidWith_ = payRows(snapshot_.paidWith(bill_->id));
    // A bill without payment rows still gets one cash row with an empty amount, the same start as
    // a new entry.
    if (paidWith_.empty()) paidWith_ = {{kCashAccount, ""}};
    // What the bill's other lines add up to, since the form edits just one of them. With a bill
    // total of 1045, a round-off of -5 and this line at 300, the others are 1045 + 5 - 300 = 750,
    // and lineTotal() adds that to the line's current amount.
    others_ = snapshot_.billTotal(bill_->id) - bill_->roundOff - lineAmount(*old_, rounding_);
    // Set even when the stored round-off is 0, so fromPaid() stays out of it and opening an old
    // bill does not give it a new round-off.
    picked_ = bill_->roundOff;
  }
}

// The kind (unless fixed), the item with its stock, the party and the date.
void TradeForm::buildHead() {
  if (!fixedKind_) {
    kindChooser_ = new TwoWayChooser(QStringLiteral("kindPurchase"), QStringLiteral("kindSale"));
    kindChooser_->setSecond(kind_ == TradeKind::sale);
    body()->addWidget(kindChooser_);
    connect(kindChooser_, &TwoWayChooser::changed, this, [this](bool sale) {
      kind_ = sale ? TradeKind::sale : TradeKind::purchase;
      refresh();
    });
  }
  item_ = new ChoiceField(QStringLiteral("item"), QString());
  body()->addWidget(item_);
  // A chosen item that left the book meanwhile (a sync) is no choice: it shows empty.
  item_->setCheck([this](const std::string& id) -> std::optional<QString> {
    if (id.empty() || !ledgerState().item(id)) {
      item_->combo()->setCurrentIndex(-1);
      return l10nOf(this).required();
    }
    return std::nullopt;
  });
  addChecked(item_);
  itemStock_ = new QLabel;
  itemStock_->setObjectName(QStringLiteral("itemStock"));
  body()->addWidget(itemStock_);
  connect(item_, &ChoiceField::chosen, this, [this](const std::string& id) {
    // While refreshLists() refills the box, a chosen signal is not the user's pick and must not
    // change the item or the round-off.
    if (!listing_) pickItem(id);
  });

  party_ = new ChoiceField(QStringLiteral("party"), QString());
  body()->addWidget(party_);
  // An empty id has two meanings here. With no partyId_ it is a walk-in and passes; with a
  // partyId_ that the book no longer holds, it is a lost choice and the save is refused until a
  // party or walk-in is picked.
  party_->setCheck([this](const std::string& id) -> std::optional<QString> {
    if (id.empty() && partyId_ && !ledgerState().party(partyId_)) {
      party_->combo()->setCurrentIndex(-1);
      return l10nOf(this).required();
    }
    return std::nullopt;
  });
  addChecked(party_);
  connect(party_, &ChoiceField::chosen, this, [this](const std::string& id) {
    if (listing_) return;
    if (id.empty()) {
      partyId_.reset();
    } else {
      partyId_ = id;
    }
    refresh();
  });

  const std::optional<DateTime> stored = bill_ ? std::optional<DateTime>(bill_->date) : std::nullopt;
  dateField_ = new DateField(date_, [this, stored](const QDateTime& picked) {
    // The bill's stored date goes along with the pick, and the result, not the raw pick, becomes
    // the form's date. That is why the field is set again on the next line.
    date_ = editedDate(picked, stored);
    dateField_->setDate(date_);
    refresh();
  });
  body()->addWidget(dateField_);
}

// The line itself: quantity and rate, "sold all", the bag weight and the amount.
void TradeForm::buildLine() {
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  qty_ = new FormField(QStringLiteral("quantity"), QString());
  rate_ = new FormField(QStringLiteral("rate"), QString());
  rate_->setPrefix(QStringLiteral("₹ "));
  row->addWidget(qty_, 1);
  row->addWidget(rate_, 1);
  body()->addLayout(row);
  addChecked(qty_);
  addChecked(rate_);

  soldAll_ = new QCheckBox;
  soldAll_->setObjectName(QStringLiteral("soldAll"));
  soldAllLine_ = new QLabel;
  soldAllLine_->setObjectName(QStringLiteral("soldAllLine"));
  body()->addWidget(soldAll_);
  body()->addWidget(soldAllLine_);
  connect(soldAll_, &QCheckBox::toggled, this, [this] { refresh(); });

  bag_ = new FormField(QStringLiteral("bagKg"), QString());
  body()->addWidget(bag_);
  bag_->setCheck([this](const QString& text) -> std::optional<QString> {
    // A sale hides this field, so a text left in it from before the kind was switched must not
    // block the save.
    if (kind_ != TradeKind::purchase) return std::nullopt;
    return bagKgError(l10nOf(this), qty_->text(), text);
  });
  addChecked(bag_);

  amountLabel_ = new QLabel;
  amountText_ = new AmountText(0);
  amountText_->setObjectName(QStringLiteral("amount"));
  amountCaption_ = new QLabel;
  amountCaption_->setObjectName(QStringLiteral("amountCaption"));
  body()->addWidget(amountLabel_);
  body()->addWidget(amountText_);
  body()->addWidget(amountCaption_);
}

// The total with its round-off; a tap on it types the total.
void TradeForm::buildTotal() {
  totalBox_ = new QWidget;
  auto* tb = new QVBoxLayout(totalBox_);
  tb->setContentsMargins(0, 0, 0, 0);
  totalLabel_ = new QLabel;
  roundOffLine_ = new RoundOffLine(0, false);
  roundOffLine_->setObjectName(QStringLiteral("roundOffLine"));
  totalButton_ = new QPushButton;
  totalButton_->setObjectName(QStringLiteral("totalButton"));
  totalButton_->setFlat(true);
  auto* tl = new QHBoxLayout(totalButton_);
  tl->setContentsMargins(0, 0, 0, 0);
  totalText_ = new AmountText(0);
  totalText_->setObjectName(QStringLiteral("total"));
  // The amount lies on top of the button; without this it would take the clicks meant for the
  // button.
  totalText_->setAttribute(Qt::WA_TransparentForMouseEvents);
  tl->addWidget(totalText_);
  // A push button takes its size from its own text and icon, not from a layout placed inside it,
  // so it needs a height of its own.
  totalButton_->setMinimumHeight(40);
  tb->addWidget(totalLabel_);
  tb->addWidget(roundOffLine_);
  tb->addWidget(totalButton_);
  body()->addWidget(totalBox_);
  connect(totalButton_, &QPushButton::clicked, this, [this] { QCoro::connect(typeTotal(), this, [] {}); });
}

// What is paid now, the rest, the accounts it is paid with and the note.
void TradeForm::buildPayment() {
  paidBox_ = new QWidget;
  auto* pl = new QHBoxLayout(paidBox_);
  pl->setContentsMargins(0, 0, 0, 0);
  paid_ = new FormField(QStringLiteral("paid"), QString());
  paid_->setPrefix(QStringLiteral("₹ "));
  full_ = new QPushButton;
  full_->setObjectName(QStringLiteral("paidFull"));
  pl->addWidget(paid_, 1);
  pl->addWidget(full_, 0, Qt::AlignVCenter);
  body()->addWidget(paidBox_);
  paid_->setCheck([this](const QString& text) -> std::optional<QString> {
    // The paid field is hidden for a walk-in, who pays the whole total, so its text is not
    // checked.
    if (!partyId_) return std::nullopt;
    return moneyCheck(l10nOf(this), MoneyRule{.required = false})(text);
  });
  addChecked(paid_);
  connect(paid_, &FormField::textChanged, this, [this] {
    if (refreshing_) return;
    // The choice to keep the rest pending was made for the previous paid amount, so a new amount
    // drops it.
    keepPending_ = false;
    refresh();
  });
  connect(full_, &QPushButton::clicked, this, [this] {
    // The flag keeps the field's own change signal from starting a refresh halfway; one refresh
    // follows once everything is set.
    refreshing_ = true;
    // Uses the line total and a picked round-off rather than total(), because total() may hold a
    // round-off derived from the very paid amount that is being replaced.
    paid_->setText(format::moneyField(lineTotal() + picked_.value_or(0)));
    refreshing_ = false;
    keepPending_ = false;
    refresh();
  });

  restHost_ = new QWidget;
  auto* rl = new QVBoxLayout(restHost_);
  rl->setContentsMargins(0, 0, 0, 0);
  body()->addWidget(restHost_);

  account_ = new AccountChip(ledger(), paidWith_);
  body()->addWidget(account_);
  connect(account_, &AccountChip::clicked, this, [this] { QCoro::connect(pickAccounts(), this, [] {}); });
  splitError_ = new QLabel;
  splitError_->setObjectName(QStringLiteral("splitError"));
  splitError_->setStyleSheet(QStringLiteral("color: #DC2626;"));
  body()->addWidget(splitError_);

  note_ = new FormField(QStringLiteral("note"), QString());
  body()->addWidget(note_);
}

// The stored line's and bill's figures in their fields.
void TradeForm::fillFromStored() {
  if (old_) {
    qty_->setText(fieldNum(old_->quantity));
    rate_->setText(format::moneyField(old_->rate));
    bag_->setText(fieldNum(old_->bagKg));
  }
  if (bill_) {
    paid_->setText(format::moneyField(snapshot_.billPaid(bill_->id)));
    note_->setText(QString::fromStdString(bill_->note));
  }
}

// What follows a change of the line's fields or of the book.
void TradeForm::hookUp() {
  // The baseline that resetRoundOff() compares with. It is taken after the stored texts are in
  // place, so only later changes differ from it.
  line_ = lineFields();
  for (FormField* f : {qty_, rate_, bag_})
    connect(f, &FormField::textChanged, this, [this] {
      resetRoundOff();
      refresh();
    });
  // The book can change while the form is open, by a sync for example. The lists are rebuilt first
  // so that a vanished item or party shows as empty, then the figures follow.
  connect(&ledger(), &StateHolderBase::changed, this, [this] {
    refreshLists();
    refresh();
  });
}

double TradeForm::quantity() const { return format::parseNum(qty_->text()).value_or(0); }

// The texts are kept as typed, not as numbers, so going from 5 to 5.0 counts as a change of the
// line.
TradeForm::LineFields TradeForm::lineFields() const { return {itemId_, qty_->text(), rate_->text(), bag_->text()}; }

// A sale has no bag weight. For a purchase, an empty field means the bag rule's default for the
// current quantity, while a typed value, 0 included, replaces the rule. Text that cannot be read
// counts as 0 until the field's check refuses it.
double TradeForm::bagKg() const {
  if (kind_ == TradeKind::sale) return 0;
  if (bag_->text().trimmed().isEmpty()) return defaultBagKg(quantity(), generation().bagRule().state());
  return parseWeight(bag_->text().toStdString()).value_or(0);
}

// The bag weight comes off first and the percentage is taken from what remains: 102 kg with 2 kg
// of bags and a 5 % deduction gives 100 * 0.95 = 95 kg.
double TradeForm::netKg() const { return (quantity() - bagKg()) * (1 - deduction_ / 100); }

// An unreadable rate, or a product for which tryAmountOf() gives no result, shows as 0 so the form
// can be redrawn while the user is still typing.
Paise TradeForm::amount() const {
  const int64_t rate = parseMoney(rate_->text().toStdString()).value_or(0);
  return tryAmountOf(rate, rounding_, netKg()).value_or(0);
}

Paise TradeForm::lineTotal() const { return amount() + others_; }

// The round-off that follows from what is paid. There is none for a walk-in, none once a round-off
// is picked, and none while the paid text is unreadable. An empty field is read as 0 paid.
std::optional<RoundOffDecision> TradeForm::fromPaid() const {
  if (!partyId_ || picked_) return std::nullopt;
  const QString text = paid_->text().trimmed().isEmpty() ? QStringLiteral("0") : paid_->text();
  const auto paid = parseMoney(text.toStdString());
  if (!paid) return std::nullopt;
  return paidRoundOff(lineTotal(), *paid, keepPending_);
}

// A picked round-off wins over one derived from the payment. It is never allowed to take off more
// than the lines are worth: with a line total of 500 and a picked -700 the result is -500, so the
// total ends at 0 and not below.
Paise TradeForm::roundOff() const {
  const Paise lt = lineTotal();
  if (lt <= 0) return 0;
  Paise r = 0;
  if (picked_)
    r = *picked_;
  else if (const auto d = fromPaid())
    r = d->roundOff;
  return std::max(r, -lt);
}

Paise TradeForm::total() const { return lineTotal() + roundOff(); }

// A walk-in has no balance to carry a rest, so the whole total counts as paid whatever the hidden
// field holds.
Paise TradeForm::paidNow() const {
  if (!partyId_) return total();
  return parseMoney(paid_->text().toStdString()).value_or(0);
}

// The stock a new sale would leave on its date, or nothing for an edit, for a purchase, or when
// the sale takes all the stock or more.
std::optional<double> TradeForm::leftAfter(const LedgerState& s) const {
  if (old_ || kind_ != TradeKind::sale || itemId_.empty()) return std::nullopt;
  const double stock = s.inStock(itemId_, toDateTime(date_));
  // Rounded to whole grams so that floating-point dust is no leftover: 50 kg in stock less 48.5 kg
  // sold gives 1500 g, returned as 1.5, while a rest of 0.0004 kg rounds to 0 and counts as
  // nothing.
  const double g = std::round((stock - netKg()) * 1000);
  if (g > 0) return g / 1000;
  return std::nullopt;
}

// A typed total fits only the line it was typed for, so a real change of the item, quantity, rate
// or bag text drops it. A signal that leaves all four as they were is ignored.
void TradeForm::resetRoundOff() {
  const LineFields now = lineFields();
  if (now == line_) return;
  line_ = now;
  if (picked_) {
    // Remembers that a round-off other than 0 was lost, for the round-off line to show. Further
    // changes keep the mark, and only typing a total clears it.
    roundOffReset_ = roundOffReset_ || *picked_ != 0;
    picked_.reset();
  }
}

void TradeForm::pickItem(const std::string& id) {
  itemId_ = id;
  resetRoundOff();
  // The latest market rate fills just an empty field; a rate already there, typed or filled by an
  // earlier pick, stays.
  if (rate_->text().isEmpty()) {
    if (const MarketRate* r = ledgerState().latest().find(id)) rate_->setText(format::moneyField(r->rate));
  }
  refresh();
}

void TradeForm::refreshLists() {
  listing_ = true;
  const LedgerState& s = ledgerState();
  const auto ctx = fmtOf(this);
  std::vector<std::pair<std::string, QString>> items;
  for (const Item& i : s.items()) items.emplace_back(i.id, format::itemName(ctx, i));
  item_->setEntries(items, itemId_);
  std::vector<std::pair<std::string, QString>> parties;
  // Walk-in is the entry with the empty id, which the party's chosen handler turns back into no
  // party.
  parties.emplace_back(std::string(), l10nOf(this).walkIn());
  for (const Party& p : s.parties()) {
    QString name = QString::fromStdString(p.name);
    if (!p.place.empty()) name += QStringLiteral(" (") + QString::fromStdString(p.place) + QStringLiteral(")");
    parties.emplace_back(p.id, name);
  }
  // A chosen party that left the book shows empty; walk-in shows as its own entry.
  if (partyId_ && !s.party(partyId_)) {
    // The empty id alone would select walk-in and silently turn the bill into one, so the
    // selection is cleared afterwards. partyId_ keeps the lost id, by which the party's check
    // refuses the save.
    party_->setEntries(parties, std::string());
    party_->combo()->setCurrentIndex(-1);
  } else {
    party_->setEntries(parties, partyId_.value_or(std::string()));
  }
  listing_ = false;
}

void TradeForm::refresh() {
  // Setting the widgets below can raise signals that lead back here; such nested calls end at
  // once.
  if (refreshing_) return;
  refreshing_ = true;
  const AppLocalizations& t = l10nOf(this);
  const auto ctx = fmtOf(this);
  const LedgerState& s = ledgerState();
  const bool sale = kind_ == TradeKind::sale;
  const QColor colour = sale ? kSaleColour : kPurchaseColour;
  const QString colourCss = QStringLiteral("color: %1;").arg(colour.name());

  // Stock line of a sale, without the edited line itself.
  const bool stockShown = sale && !itemId_.empty() && s.item(itemId_);
  itemStock_->setVisible(stockShown);
  if (stockShown) {
    const double stock =
        s.inStock(itemId_, toDateTime(date_), old_ ? std::optional<std::string>(old_->id) : std::nullopt);
    itemStock_->setText(t.inStockHint(format::stockKg(ctx, stock)));
    // Compared in whole grams, so a stock of 0.0004 kg counts as used up and is shown in red.
    itemStock_->setStyleSheet(std::llround(stock * 1000) <= 0 ? QStringLiteral("color: #DC2626;")
                                                              : QStringLiteral("color: #7C818B;"));
  }

  const auto left = leftAfter(s);
  // Hiding the box does not untick it. That does no harm, because saveNew() also asks leftAfter(),
  // which gives nothing in the cases where the box is hidden.
  soldAll_->setVisible(left.has_value());
  soldAllLine_->setVisible(left && soldAll_->isChecked());
  if (left) soldAllLine_->setText(t.leftGoesAsLoss(format::kg(ctx, *left)));

  bag_->setVisible(!sale);
  // An empty bag field shows the rule's deduction inside it.
  bag_->edit()->setPlaceholderText(fieldNum(defaultBagKg(quantity(), generation().bagRule().state())));

  const Paise a = amount();
  amountText_->setAmount(a);
  amountText_->setStyleSheet(colourCss);
  const double bk = bagKg();
  amountCaption_->setVisible(deduction_ > 0 || bk > 0);
  amountCaption_->setText(format::netWeightText(ctx, netKg(), bk));

  const Paise lt = lineTotal();
  const Paise r = roundOff();
  totalBox_->setVisible(lt > 0);
  roundOffLine_->setValues(r, roundOffReset_);
  totalText_->setAmount(total());
  totalText_->setStyleSheet(colourCss);

  paidBox_->setVisible(partyId_.has_value());
  paid_->setLabel(t.paidNowWith(sale));
  const Paise paid = parseMoney(paid_->text().toStdString()).value_or(0);
  // With a total of 1000, paying 1200 announces 200 extra for the balance, and paying 700
  // announces 300 pending.
  paid_->setHint(paid > total() ? t.extraToBalance(format::money(paid - total()))
                                : t.pendingAmount(format::money(std::max<Paise>(total() - paid, 0))));

  // The choice is made anew on each refresh because its amount and preset answer depend on the
  // current figures. It appears only when the payment leaves a decision to the user.
  delete rest_;
  rest_ = nullptr;
  const auto d = fromPaid();
  if (d && d->choice) {
    rest_ = new RestChoice(lt - paid, d->pending > 0, [this](bool pending) {
      keepPending_ = pending;
      // refresh() deletes this very widget, whose callback is still running. The zero timer lets
      // the callback return first.
      QTimer::singleShot(0, this, [this] { refresh(); });
    });
    rest_->setObjectName(QStringLiteral("restChoice"));
    restHost_->layout()->addWidget(rest_);
    // Made before it was placed in the form: give it the form's language.
    QEvent language(QEvent::LanguageChange);
    QCoreApplication::sendEvent(rest_, &language);
  }
  restHost_->setVisible(rest_ != nullptr);

  const Paise pn = paidNow();
  account_->setVisible(pn > 0);
  account_->setRows(paidWith_);
  // A wrong split is reported only after a save has failed on it; from then on the message comes
  // and goes as the amounts change.
  const bool splitBad = showSplitError_ && !splitRows(pn, paidWith_);
  splitError_->setVisible(splitBad);
  splitError_->setText(t.splitAddsUp(format::money(pn)));
  refreshing_ = false;
}

void TradeForm::retranslate() {
  FormShell::retranslate();
  const AppLocalizations& t = l10nOf(this);
  if (old_)
    setTitle(t.editEntry());
  else if (fixedKind_)
    setTitle(kind_ == TradeKind::sale ? t.newSale() : t.newPurchase());
  else
    setTitle(t.newEntry());
  if (kindChooser_) kindChooser_->setLabels(t.purchase(), t.sale());
  item_->setLabel(t.itemLabel());
  party_->setLabel(t.partyLabel());
  qty_->setLabel(t.quantity());
  qty_->setSuffix(t.kgUnit());
  // This check is built from the current language's texts, so it has to be set again here. The
  // checks set while building look their texts up each time they run.
  qty_->setCheck(weightCheck(t, /*required=*/true));
  rate_->setLabel(t.rate());
  rate_->setCheck(moneyCheck(t, MoneyRule{}));
  soldAll_->setText(t.soldAllOfIt());
  bag_->setLabel(t.bagKg());
  bag_->setSuffix(t.kgUnit());
  amountLabel_->setText(t.amount());
  totalLabel_->setText(t.total());
  full_->setText(t.full());
  note_->setLabel(t.noteOptional());
  refreshLists();
  refresh();
}

// The form may be destroyed while the dialog is open, so the weak pointer is tested before any
// member is touched. Closing without a result, or an exception, leaves the accounts as they were.
QCoro::Task<> TradeForm::pickAccounts() {
  QPointer<TradeForm> self(this);
  try {
    auto ask = showPaidWith(this, ledger(), paidNow(), paidWith_, kind_ == TradeKind::sale);
    const auto rows = co_await std::move(ask);
    if (!self || !rows) co_return;
    paidWith_ = *rows;
    refresh();
  } catch (const std::exception&) {
  }
}

QCoro::Task<> TradeForm::typeTotal() {
  QPointer<TradeForm> self(this);
  try {
    auto ask = askFinalAmount(this, total(), lineTotal());
    const auto v = co_await std::move(ask);
    if (!self || !v) co_return;
    // The typed total is stored as its difference from the lines: 1040 typed for lines of 1043
    // gives a round-off of -3. From now on this value wins over the one derived from the payment.
    picked_ = *v - lineTotal();
    roundOffReset_ = false;
    refresh();
  } catch (const std::exception&) {
  }
}

// Asks about the round-off, then about overselling, then, for an edit, about counted days, and
// writes only if none is declined. Since the book can change during each question, the item and
// the bill are looked up again on the way.
QCoro::Task<> TradeForm::onSave() {
  QPointer<TradeForm> self(this);
  // The sheet outlives a reopen while it asks; the generation it writes through does not.
  QPointer<BookGeneration> gen(&generation());
  // An edit of a bill that is gone (deleted here or by a sync) writes nothing, and no new bill
  // in its place either.
  if (old_ && (!bill_ || !ledgerState().bill(old_->billId))) {
    finishEdit(RowEdit::gone);
    co_return;
  }
  if (total() < 0) co_return;
  // Taken once, so the round-off the user confirms is the one that gets written.
  const Paise r = roundOff();
  {
    auto ask = confirmRoundOff(this, r);
    if (!co_await std::move(ask) || !self || !gen || !self->shown()) co_return;
  }
  if (kind_ == TradeKind::sale) {
    // A copy of the state, because the item pointer taken from it is still used while the
    // over-stock question starts, and the ledger's own state may move on.
    const LedgerState s = ledgerState();
    const Item* item = s.item(itemId_);
    if (!item) {
      // The item left the book while the questions were open.
      item_->validate();
      co_return;
    }
    const double stock =
        s.inStock(itemId_, toDateTime(date_), old_ ? std::optional<std::string>(old_->id) : std::nullopt);
    auto ask = confirmOverStock(this, *item, stock, netKg());
    if (!co_await std::move(ask) || !self || !gen || !self->shown()) co_return;
  }
  if (old_ && !ledgerState().bill(old_->billId)) {
    finishEdit(RowEdit::gone);  // gone while the questions were open
    co_return;
  }
  if (bill_) {
    const LedgerState s = ledgerState();
    CountedFn counted = [s](const QDate& d) { return s.counted(dayStart(d)); };
    // Both the stored day and the new one are asked about, since moving a bill changes the figures
    // of each.
    std::vector<std::optional<QDate>> dates{dayOf(bill_->date), date_.date()};
    auto ask = confirmCounted(this, std::move(dates), std::move(counted));
    if (!co_await std::move(ask)) co_return;
  }
  if (!self || !gen || !self->shown()) co_return;
  // No rows means the accounts do not add up to what is paid now. The form stays open with the
  // message, and nothing is written.
  const auto rows = splitRows(paidNow(), paidWith_);
  if (!rows) {
    showSplitError_ = true;
    refresh();
    co_return;
  }
  if (!bill_) {
    co_await saveNew(r, *rows);
    co_return;
  }
  // Starts from the stored bill and line, so values the form does not offer, such as the line's
  // deduction, keep what they had.
  Bill b = *bill_;
  b.kind = kind_;
  b.date = toDateTime(date_);
  b.partyId = partyId_;
  b.note = note_->text().trimmed().toStdString();
  b.roundOff = r;
  Trade line = *old_;
  line.bags = bags_;
  line.itemId = itemId_;
  line.rate = parseMoney(rate_->text().toStdString()).value_or(0);
  line.bagKg = bagKg();
  line.quantity = quantity();
  try {
    auto write = ledger().updateBill(b, {line}, *rows);
    co_await std::move(write);
  } catch (const BillGoneError&) {
    if (self) finishEdit(RowEdit::gone);
    co_return;
  }
  if (self && self->shown()) closeForm();
}

QCoro::Task<> TradeForm::saveNew(Paise r, std::vector<AccountAmount> rows) {
  QPointer<TradeForm> self(this);
  // The sheet outlives a reopen while it asks; the generation it writes through does not.
  QPointer<BookGeneration> gen(&generation());
  auto ask = askPrintOnSave(this, gen);
  const auto choice = co_await std::move(ask);
  // No choice means the print question was cancelled, and then the bill is not saved either.
  if (!choice || !self || !gen || !self->shown()) co_return;
  // Worked out after the question, from the ledger's state at that moment, so the loss matches the
  // stock as it is when the bill is written.
  const std::optional<double> left = soldAll_->isChecked() ? leftAfter(ledgerState()) : std::nullopt;
  BillsInsert opt;
  opt.lineRounding = Value<LineRounding>(rounding_);
  opt.note = Value<std::string>(note_->text().trimmed().toStdString());
  opt.partyId = Value<Nullable<std::string>>(partyId_ ? Nullable<std::string>(*partyId_) : Nullable<std::string>());
  opt.roundOff = Value<int64_t>(r);
  const BillsCompanion bill = BillsCompanion::insert(kind_, toDateTime(date_), opt);
  TradesInsert lineOpt;
  lineOpt.bags = Value<Nullable<int64_t>>(Nullable<int64_t>());  // a new line has no bag count
  lineOpt.deductionPct = Value<double>(deduction_);
  lineOpt.bagKg = Value<double>(bagKg());
  const TradesCompanion line = TradesCompanion::insert(std::string(), itemId_, quantity(),
                                                       parseMoney(rate_->text().toStdString()).value_or(0), lineOpt);
  std::string id;
  if (left) {
    // The bill and the loss of the leftover go to the ledger in one call rather than as two
    // separate writes.
    auto write = ledger().addBillWithLoss(bill, {line}, rows, itemId_, toDateTime(date_), *left);
    id = co_await std::move(write);
  } else {
    auto write = ledger().addBill(bill, {line}, rows);
    id = co_await std::move(write);
  }
  if (!self || !self->shown()) co_return;
  // Printing is started but not awaited, and it hangs on the window rather than on the form, which
  // closes on the next line.
  if (*choice == SaveChoice::saveAndPrint) QCoro::connect(printBill(window(), gen, id, true), window(), [] {});
  closeForm();
}

void TradeForm::showEvent(QShowEvent* e) {
  FormShell::showEvent(e);
  // Focus is placed only on the first showing; when the form is shown again, the user's place is
  // left alone.
  if (focused_) return;
  focused_ = true;
  // An edit opens on its first field, not on the purchase/sale switch, where a stray Space would
  // turn the entry into the other kind.
  if (kindChooser_) item_->combo()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> showTradeForm(QWidget* context, BookGeneration& gen, TradeKind kind, bool fixedKind,
                            std::optional<std::string> partyId, std::optional<Trade> old) {
  auto* form = new TradeForm(gen, kind, fixedKind, std::move(partyId), std::move(old));
  co_await showFormSheet(context, form);
}

QCoro::Task<> showNewSale(QWidget* context, BookGeneration& gen) {
  // The kind is fixed, so the form has no purchase/sale switch, and without a party it starts as a
  // walk-in sale.
  co_await showTradeForm(context, gen, TradeKind::sale, true, std::nullopt);
}

}  // namespace kestrava::forms
