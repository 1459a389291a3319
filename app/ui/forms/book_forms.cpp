/*
 * The entry forms for parties, items, market rates, the day's opening cash and rates, and stock
 * losses, with the coroutines that open them. A constructor builds the fields, registers those
 * that need checking with the form shell, fills in known values and ends in retranslate(), which
 * sets the texts. onSave() reads the fields again and writes through the ledger, as a new row or
 * as a changed copy of the record being edited. Other work can run while a write is awaited, so
 * the form is touched afterwards only once a guarded pointer shows that it still exists.
 */
#include "ui/forms/book_forms.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/companions.h"
#include "data/refused_writes.h"
#include "domain/code_entry.h"
#include "domain/ledger_math.h"
#include "domain/market_rates.h"
#include "l10n/app_localizations.h"
#include "logic/locale_cubit.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/buttons.h"
#include "ui/controls/date_field.h"
#include "ui/controls/language_chip.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/form_field.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/purchase/scroll_bars.h"
#include "ui/snack_host.h"
#include "ui/theme.h"

namespace kestrava::forms {

namespace {

// Checks and saves both use this, so a field holding only blanks counts as empty in both.
QString trimmed(const FormField* f) { return f->text().trimmed(); }
}  // namespace

// ---- PartyForm ----

PartyForm::PartyForm(BookGeneration& gen, std::optional<Party> party)
    : FormShell(gen, QStringLiteral("PartyForm")), old_(std::move(party)) {
  name_ = new FormField(QStringLiteral("partyName"), QString());
  phone_ = new FormField(QStringLiteral("partyPhone"), QString());
  place_ = new FormField(QStringLiteral("partyPlace"), QString());
  opening_ = new FormField(QStringLiteral("partyOpening"), QString());
  opening_->setPrefix(QString::fromUtf8("₹ "));
  phone_->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  // A check returns the message to show, or nullopt to accept the text.
  name_->setCheck([this](const QString& s) -> std::optional<QString> {
    if (s.trimmed().isEmpty()) return l10nOf(this).required();
    return std::nullopt;
  });
  // An opening balance may be left out or be negative. The texts are looked up at each call, so a
  // message comes in the language in use at that moment.
  opening_->setCheck([this](const QString& s) {
    return moneyCheck(l10nOf(this), MoneyRule{.required = false, .allowNegative = true, .positive = false})(s);
  });
  for (FormField* f : {name_, phone_, place_, opening_}) body()->addWidget(f);
  // Phone and place have no check and are not registered: whatever is typed there is accepted.
  addChecked(name_);
  addChecked(opening_);
  if (old_) {
    name_->setText(QString::fromStdString(old_->name));
    phone_->setText(QString::fromStdString(old_->phone));
    place_->setText(QString::fromStdString(old_->place));
    // A zero balance leaves the field empty, and onSave() turns an empty field back into 0.
    if (old_->openingBalance != 0) opening_->setText(format::moneyField(old_->openingBalance));
  }
  // Must come after the fields are made, because it sets their labels. Called from the
  // constructor, it runs this class's version.
  retranslate();
}

void PartyForm::showEvent(QShowEvent* e) {
  FormShell::showEvent(e);
  // Only a new party starts with the cursor in the name. The property limits this to the first
  // show, so hiding and showing the form again does not move the focus.
  if (!old_ && !property("focused").toBool()) {
    setProperty("focused", true);
    name_->edit()->setFocus(Qt::OtherFocusReason);
  }
}

void PartyForm::retranslate() {
  FormShell::retranslate();
  const AppLocalizations& t = l10nOf(this);
  setTitle(old_ ? t.editParty() : t.addParty());
  name_->setLabel(t.partyName());
  phone_->setLabel(t.phone());
  place_->setLabel(t.place());
  opening_->setLabel(t.openingBalance());
  opening_->setHint(t.openingBalanceHint());
}

QCoro::Task<> PartyForm::onSave() {
  // Becomes null if the form is destroyed during a write. No member may be used after a co_await
  // before this is tested.
  QPointer<PartyForm> self(this);
  // The fields are read before the first wait, so nothing has to be fetched from the form later.
  const std::string name = trimmed(name_).toStdString();
  const std::string phone = trimmed(phone_).toStdString();
  const std::string place = trimmed(place_).toStdString();
  const int64_t opening = readMoney(opening_->text()).value_or(0);
  if (!old_) {
    PartiesInsert opt;
    opt.phone = Value<std::string>(phone);
    opt.place = Value<std::string>(place);
    opt.openingBalance = Value<int64_t>(opening);
    const PartiesCompanion row = PartiesCompanion::insert(name, opt);
    auto write = ledger().addParty(row);
    co_await std::move(write);
    // The form may have been closed or destroyed while the row was written; then there is nothing
    // left to close.
    if (self && self->shown()) closeForm();
    co_return;
  }
  // Starting from a copy keeps whatever the form does not offer for editing as it was when the
  // form opened.
  Party p = *old_;
  p.name = name;
  p.phone = phone;
  p.place = place;
  p.openingBalance = opening;
  auto write = ledger().editParty(p);
  const RowEdit r = co_await std::move(write);
  // An edit reports its outcome, unlike an insert, so closing depends on that result.
  if (self) closeIfWritten(r);
}

// ---- ItemForm ----

ItemForm::ItemForm(BookGeneration& gen, std::optional<Item> item, bool codeRequired)
    : FormShell(gen, codeRequired ? QStringLiteral("ItemFormSetup") : QStringLiteral("ItemForm")),
      old_(std::move(item)),
      codeRequired_(codeRequired) {
  en_ = new FormField(QStringLiteral("itemNameEn"), QString());
  ml_ = new FormField(QStringLiteral("itemNameMl"), QString());
  code_ = new FormField(QStringLiteral("itemCode"), QString());
  code_->setUpperCase(true);
  code_->edit()->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  stock_ = new FormField(QStringLiteral("itemStock"), QString());
  cost_ = new FormField(QStringLiteral("itemCost"), QString());
  cost_->setPrefix(QString::fromUtf8("₹ "));
  // Shared by both name fields. It ignores the text passed in and reads both, so one name is
  // enough: "Rice" in English with the other field blank passes twice, while two blanks put the
  // message under both.
  auto oneName = [this](const QString&) -> std::optional<QString> {
    if (trimmed(en_).isEmpty() && trimmed(ml_).isEmpty()) return l10nOf(this).required();
    return std::nullopt;
  };
  en_->setCheck(oneName);
  ml_->setCheck(oneName);
  code_->setCheck([this](const QString& s) { return codeError(s); });
  stock_->setCheck([this](const QString& s) { return weightCheck(l10nOf(this), false)(s); });
  cost_->setCheck([this](const QString& s) {
    return moneyCheck(l10nOf(this), MoneyRule{.required = false, .allowNegative = false, .positive = false})(s);
  });
  for (FormField* f : {en_, ml_, code_, stock_, cost_}) {
    body()->addWidget(f);
    addChecked(f);
  }
  if (old_) {
    en_->setText(QString::fromStdString(old_->nameEn));
    ml_->setText(QString::fromStdString(old_->nameMl));
    // An item without a code shows an empty field, which onSave() stores as null again.
    code_->setText(QString::fromStdString(old_->code.value_or(std::string())));
    if (old_->openingStock != 0) stock_->setText(fieldNum(old_->openingStock));
    if (old_->openingRate != 0) cost_->setText(format::moneyField(old_->openingRate));
  }
  retranslate();
}

// The tests run from the cheapest to the most specific: empty, then the form of the code, then
// whether another item has it. An empty code is an error only where the form was opened with codes
// required.
std::optional<QString> ItemForm::codeError(const QString& text) const {
  const AppLocalizations& t = l10nOf(this);
  const QString code = text.trimmed();
  if (code.isEmpty()) {
    if (codeRequired_) return t.required();
    return std::nullopt;
  }
  if (!isItemCode(code.toStdString())) return t.codeLettersOnly();
  // While editing, the lookup may find the item itself. Comparing ids lets it keep its own code,
  // whereas a new item has no id yet and any match is a clash.
  if (const Item* other = ledgerState().codes().find(code.toStdString())) {
    if (!old_ || other->id != old_->id) return t.alreadyUsedBy(itemName(this, *other));
  }
  return std::nullopt;
}

// Covers what codeError() cannot see before the write. With an empty code the refusal cannot be
// about the code, so the field is left without a message.
void ItemForm::onSaveFailed(std::exception_ptr error) {
  // The live-code index refused it: a code the book did not show yet (another device's item).
  if (refusedByConstraint(error) && !trimmed(code_).isEmpty()) code_->setError(l10nOf(this).codeUsedElsewhere());
}

void ItemForm::retranslate() {
  FormShell::retranslate();
  const AppLocalizations& t = l10nOf(this);
  setTitle(old_ ? t.editItem() : t.addItem());
  en_->setLabel(t.nameEnglish());
  ml_->setLabel(t.nameMalayalam());
  code_->setLabel(t.code());
  code_->setHint(t.codeHint());
  stock_->setLabel(t.openingStock());
  stock_->setSuffix(t.kgUnit());
  cost_->setLabel(t.openingStockCost());
}

QCoro::Task<> ItemForm::onSave() {
  QPointer<ItemForm> self(this);
  const QString en = trimmed(en_), ml = trimmed(ml_), code = trimmed(code_);
  // A missing name is filled from the other language: "Rice" and a blank are stored as "Rice" in
  // both. The check on the name fields ensures that at least one is there.
  const std::string nameEn = (en.isEmpty() ? ml : en).toStdString();
  const std::string nameMl = (ml.isEmpty() ? en : ml).toStdString();
  // No code is stored as null, not as an empty text. TodaysRatesForm relies on the difference,
  // since it lists the items that have a code.
  const Nullable<std::string> storedCode = code.isEmpty() ? Nullable<std::string>() : code.toStdString();
  const double stock = readWeight(stock_->text()).value_or(0);
  const int64_t cost = readMoney(cost_->text()).value_or(0);
  if (!old_) {
    ItemsInsert opt;
    opt.code = Value<Nullable<std::string>>(storedCode);
    opt.openingStock = Value<double>(stock);
    opt.openingRate = Value<int64_t>(cost);
    const ItemsCompanion row = ItemsCompanion::insert(nameEn, nameMl, opt);
    auto write = ledger().addItem(row);
    co_await std::move(write);
    if (self && self->shown()) closeForm();
    co_return;
  }
  // The copy carries the id, which the edit needs to refer to the same item.
  Item x = *old_;
  x.nameEn = nameEn;
  x.nameMl = nameMl;
  x.code = storedCode;
  x.openingStock = stock;
  x.openingRate = cost;
  auto write = ledger().editItem(x);
  const RowEdit r = co_await std::move(write);
  if (self) closeIfWritten(r);
}

// ---- RateForm ----

RateForm::RateForm(BookGeneration& gen) : FormShell(gen, QStringLiteral("RateForm")), dateValue_(now()) {
  item_ = new ChoiceField(QStringLiteral("rateItem"), QString());
  // The id is looked up in the book again, since a selected item may have been deleted. Clearing
  // the combo box makes the visible choice agree with the message.
  item_->setCheck([this](const std::string& id) -> std::optional<QString> {
    if (id.empty() || !ledgerState().item(id)) {
      item_->combo()->setCurrentIndex(-1);
      return l10nOf(this).required();
    }
    return std::nullopt;
  });
  rate_ = new FormField(QStringLiteral("rateValue"), QString());
  rate_->setPrefix(QString::fromUtf8("₹ "));
  rate_->setCheck([this](const QString& s) { return moneyCheck(l10nOf(this), MoneyRule{})(s); });
  market_ = new FormField(QStringLiteral("rateMarket"), QString());
  // The callback keeps dateValue_ current; onSave() reads that member and not the date field.
  date_ = new DateField(dateValue_, [this](const QDateTime& picked) { dateValue_ = picked; });
  body()->addWidget(item_);
  body()->addWidget(rate_);
  body()->addWidget(market_);
  body()->addWidget(date_);
  addChecked(item_);
  addChecked(rate_);
  // The list follows the book: an item deleted meanwhile leaves the choice empty.
  connect(&ledger(), &StateHolderBase::changed, this, &RateForm::refreshItems);
  retranslate();
}

// Runs on each change of the book and on each change of language, since the entries hold item
// names. The selected id is handed back with the new entries, so rebuilding the list does not by
// itself drop the choice.
void RateForm::refreshItems() {
  std::vector<std::pair<std::string, QString>> entries;
  for (const Item& it : ledgerState().items()) entries.emplace_back(it.id, itemName(this, it));
  item_->setEntries(entries, item_->selected());
}

void RateForm::retranslate() {
  FormShell::retranslate();
  const AppLocalizations& t = l10nOf(this);
  setTitle(t.addRate());
  item_->setLabel(t.itemLabel());
  rate_->setLabel(t.rate());
  rate_->setSuffix(t.perKg());
  market_->setLabel(t.marketOptional());
  refreshItems();
}

QCoro::Task<> RateForm::onSave() {
  QPointer<RateForm> self(this);
  RatesInsert opt;
  opt.market = Value<std::string>(trimmed(market_).toStdString());
  // The row is complete before the write starts, so later changes to the fields do not reach it.
  const RatesCompanion row =
      RatesCompanion::insert(item_->selected(), toDateTime(dateValue_), readMoney(rate_->text()).value_or(0), opt);
  auto write = ledger().addRate(row);
  co_await std::move(write);
  if (self && self->shown()) closeForm();
}

// ---- TodaysRatesForm ----

TodaysRatesForm::TodaysRatesForm(BookGeneration& gen, bool rates, bool withChip)
    : FormShell(gen, QStringLiteral("TodaysRatesForm")), rates_(rates), opened_(now()) {
  // One copy of the state serves the whole constructor, so cash and rates come from the same
  // moment. The fields do not follow later changes of the book.
  const LedgerState state = ledgerState();
  // The day is fixed when the form opens. Left open past midnight, it still shows and saves that
  // day.
  const DateTime today = toDateTime(opened_);
  const DateTime start = today.startOfDay();
  // Opening cash is asked for only while the day has none. Otherwise cash_ is not created, which
  // is why later code tests it.
  askCash_ = state.cashDay(today) == nullptr;
  carried_ = state.carriedCashOn(today);
  // Finds the latest cash day before today, whatever the order of the list. With days 5, 3 and 7
  // and today the 7th, 5 is taken, 3 is not later, and 7 is not before the start of today.
  for (const CashDay& d : state.cashDays()) {
    if (d.date.isBefore(start) && (!carriedDay_ || d.date.isAfter(*carriedDay_))) carriedDay_ = d.date;
  }
  if (withChip) {
    auto* chip = new LanguageChip(gen.locale());
    setChip(chip);
  }
  day_ = new QLabel;
  day_->setObjectName(QStringLiteral("ratesDay"));
  theme::apply(day_, theme::TextStyle::labelMedium, theme::muted);
  body()->addWidget(day_);
  if (askCash_) {
    cash_ = new FormField(QStringLiteral("openingCash"), QString());
    cash_->setPrefix(QString::fromUtf8("₹ "));
    cash_->setCheck([this](const QString& s) {
      return moneyCheck(l10nOf(this), MoneyRule{.required = false, .allowNegative = false, .positive = false})(s);
    });
    // A negative carried amount is not filled in, because the check on this field would refuse it.
    // The hint still names it.
    if (carried_ && *carried_ >= 0) cash_->setText(format::moneyField(*carried_));
    body()->addWidget(cash_);
    addChecked(cash_);
  }
  if (rates_) {
    // items_ and fields_ are filled in the same order, one field for each item. retranslate()
    // pairs them by index, so neither may be reordered or extended alone.
    for (const Item& it : state.items()) {
      if (it.code) items_.push_back(it);
    }
    // The rate fields scroll inside the card, above Skip and Save, which stay in view.
    ratesScroll_ = new QScrollArea;
    ratesScroll_->setObjectName(QStringLiteral("ratesScroll"));
    ratesScroll_->setWidgetResizable(true);
    ratesScroll_->setFrameShape(QFrame::NoFrame);
    ratesScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab then goes from field to field without stopping at the scroll area itself.
    ratesScroll_->setFocusPolicy(Qt::NoFocus);
    ratesScroll_->setStyleSheet(slimScrollBars());
    auto* ratesBox = new QWidget;
    ratesBox->setObjectName(QStringLiteral("ratesBox"));
    auto* ratesCol = new QVBoxLayout(ratesBox);
    // Room at the right for the scroll bar, so it never lies over a field.
    ratesCol->setContentsMargins(0, 0, kSlimScrollBar + 2, 0);
    ratesCol->setSpacing(8);
    ratesScroll_->setWidget(ratesBox);
    body()->addWidget(ratesScroll_);
    for (const Item& it : items_) {
      // Keeps the last rate from before today for the hint, for the starting value and for the
      // button that repeats it. An item never rated before has no entry.
      if (const MarketRate* r = rateBefore(it.id, state.rates(), today)) last_[it.id] = r->rate;
      auto* f = new FormField(QStringLiteral("rate_") + QString::fromStdString(*it.code), QString());
      f->setPrefix(QString::fromUtf8("₹ "));
      // A rate may be left empty, but one that is entered must be above zero.
      f->setCheck([this](const QString& s) {
        return moneyCheck(l10nOf(this), MoneyRule{.required = false, .allowNegative = false, .positive = true})(s);
      });
      // Today's rate comes first, then the last earlier one, else the field stays empty. With 120
      // before and 125 today the field shows 125, the hint says 120, and the repeat button would
      // put 120 back.
      if (const MarketRate* r = rateOn(it.id, state.rates(), today)) {
        f->setText(format::moneyField(r->rate));
      } else if (auto l = last_.find(it.id); l != last_.end()) {
        f->setText(format::moneyField(l->second));
      }
      ratesCol->addWidget(f);
      addChecked(f);
      fields_.emplace_back(it.id, f);
      // A field reached by Tab is scrolled into view.
      f->edit()->installEventFilter(this);
    }
    // With no earlier rate for any listed item there is nothing to repeat, so same_ is not made.
    if (!last_.empty()) {
      same_ = makeButton(QString(), "text", QStringLiteral("sameAsYesterday"));
      same_->setIcon(icons::icon(icons::doneAll, theme::ink, 18));
      connect(same_, &QPushButton::clicked, this, &TodaysRatesForm::sameAsYesterday);
      body()->addWidget(same_, 0, Qt::AlignLeft);
    }
  }
  retranslate();
}

bool TodaysRatesForm::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusIn && ratesScroll_ && ratesScroll_->widget() && o->isWidgetType()) {
    // The whole field, not only its cursor.
    auto* w = static_cast<QWidget*>(o);
    // ensureVisible() expects a point in the content's coordinates, not in those of the field's
    // own parent.
    const QPoint at = w->mapTo(ratesScroll_->widget(), QPoint(0, 0));
    // Aims at the centre with half the size as margin. An edit 40 high at y 200 has its centre at
    // 220 and a margin of 20 + 24, so 176 to 264 is brought into view.
    ratesScroll_->ensureVisible(at.x() + w->width() / 2, at.y() + w->height() / 2, w->width() / 2,
                                w->height() / 2 + 24);
  }
  // The event is only watched, not consumed, so the edit still receives its focus.
  return FormShell::eventFilter(o, e);
}

void TodaysRatesForm::fitRates() {
  if (!ratesScroll_ || !ratesScroll_->widget()) return;
  // The height at which no rate needs scrolling; outside a dialog the area simply gets it.
  const int content = ratesScroll_->widget()->sizeHint().height();
  int rows = content;
  // In a dialog the card is at most the window less its margins: the rates give way, the rest of
  // the form keeps its height.
  if (Overlay* o = Overlay::of(this); o && o->placement() == Overlay::Placement::dialog) {
    // The form's wanted height less the present height of the rates is what all other rows need.
    const int others = std::max(0, sizeHint().height() - ratesScroll_->height());
    const int room = window()->height() - 48 - 48 - 4 - others;
    // With a window of 700 and 300 for the other rows, 300 remains, so content of 500 is cut to
    // 300. If only 50 remained, 120 would be kept. The inner min() holds the lower bound at or
    // below the content, as std::clamp requires.
    rows = std::clamp(room, std::min(content, 120), content);
  }
  ratesScroll_->setFixedHeight(rows);
}

void TodaysRatesForm::resizeEvent(QResizeEvent* e) {
  FormShell::resizeEvent(e);
  fitRates();
}

bool TodaysRatesForm::event(QEvent* e) {
  const bool done = FormShell::event(e);
  // The rows around the rates changed their height (a wrapped line, a message): the dialog
  // stays the same height, so the rates give way without a resize to tell them.
  if (e->type() == QEvent::LayoutRequest) fitRates();
  return done;
}

void TodaysRatesForm::showEvent(QShowEvent* e) {
  FormShell::showEvent(e);
  // Comes before the early return, so the height is fitted at every show while the focus is set
  // only at the first.
  fitRates();
  if (property("focused").toBool()) return;
  setProperty("focused", true);
  // Typing starts in the first field, not on the language chip.
  FormField* first = cash_ ? cash_ : (fields_.empty() ? nullptr : fields_.front().second);
  if (first) first->edit()->setFocus(Qt::OtherFocusReason);
}

// Null for an item that got no field, such as one without a code when the form was built.
FormField* TodaysRatesForm::rateField(const std::string& itemId) const {
  for (const auto& [id, f] : fields_) {
    if (id == itemId) return f;
  }
  return nullptr;
}

void TodaysRatesForm::retranslate() {
  FormShell::retranslate();
  const AppLocalizations& t = l10nOf(this);
  setCancelLabel(t.skip());
  setTitle(rates_ ? t.todaysRatesForm() : t.cashInHandForm());
  const format::FormatContext fc = fmtOf(this);
  day_->setText(format::fmtDate(fc, toDateTime(opened_)));
  if (cash_) {
    cash_->setLabel(t.cashInHandForm());
    // The hint needs both the amount and its day; with either missing, none is set.
    if (carried_ && carriedDay_) cash_->setHint(t.lastClosing(format::money(*carried_), format::fmtDate(fc, *carriedDay_)));
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    const Item& it = items_[i];
    FormField* f = fields_[i].second;
    f->setLabel(itemName(this, it) + QString::fromUtf8(" · ") + QString::fromStdString(*it.code));
    f->setSuffix(t.perKg());
    if (auto l = last_.find(it.id); l != last_.end()) f->setHint(t.lastRate(format::money(l->second)));
  }
  if (same_) same_->setText(t.sameAsYesterday());
}

void TodaysRatesForm::sameAsYesterday() {
  // Replaces even a rate typed by hand where an earlier one is known. Items without one keep what
  // their field holds, and everything is then saved at once.
  for (const auto& [id, f] : fields_) {
    if (auto l = last_.find(id); l != last_.end()) f->setText(format::moneyField(l->second));
  }
  save();
}

QCoro::Task<> TodaysRatesForm::onSave() {
  QPointer<TodaysRatesForm> self(this);
  const DateTime day = toDateTime(opened_);
  if (rates_) {
    std::vector<std::pair<std::string, int64_t>> rates;
    for (const auto& [id, f] : fields_) {
      // Empty fields are left out, so an item skipped here gets no rate for the day instead of a
      // zero.
      if (const auto r = readMoney(f->text())) rates.emplace_back(id, *r);
    }
    if (!rates.empty()) {
      auto write = ledger().setTodayRates(rates, day);
      co_await std::move(write);
    }
    // The wait above may have outlived the form, and cash_ is read next.
    if (!self) co_return;
  }
  if (cash_ && askCash_) {
    if (const auto amount = readMoney(cash_->text())) {
      // Another device may have opened today's cash meanwhile: that amount stays.
      auto write = ledger().setOpeningIfNone(day, *amount);
      // False means that the day already had an opening amount. The message goes to the window
      // because this form closes right after.
      const bool written = co_await std::move(write);
      if (!self) co_return;
      if (!written)
        showSnack(window(), l10nOf(this).openingKeptElsewhere(), std::nullopt, kSnackDefaultDuration,
                  QStringLiteral("openingKeptSnack"));
    }
  }
  // Every path that waited has tested self before reaching this line, so it is not null here.
  if (self->shown()) closeForm();
}

// ---- StockLossForm ----

StockLossForm::StockLossForm(BookGeneration& gen, Item item, std::optional<StockLoss> loss)
    : FormShell(gen, QStringLiteral("StockLossForm")),
      item_(std::move(item)),
      old_(std::move(loss)),
      dateValue_(old_ ? toQDateTime(old_->date) : now()) {
  // The weight has two meanings. For a new entry it is the stock counted in the shop, and the loss
  // is worked out from the book; for an existing loss it is the lost weight itself.
  kg_ = new FormField(QStringLiteral("lossKg"), QString());
  kg_->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  kg_->setCheck([this](const QString& s) { return weightError(s); });
  note_ = new FormField(QStringLiteral("lossNote"), QString());
  // The book stock depends on the date, so another date changes the hint and may make the same
  // count valid or invalid.
  date_ = new DateField(dateValue_, [this](const QDateTime& picked) {
    dateValue_ = picked;
    refreshHint();
    if (typed_) kg_->validate();
  });
  body()->addWidget(kg_);
  body()->addWidget(note_);
  body()->addWidget(date_);
  addChecked(kg_);
  if (old_) {
    kg_->setText(fieldNum(old_->kg));
    note_->setText(QString::fromStdString(old_->note));
  }
  // textEdited comes from the user's typing and not from setText(), so filling in an old loss does
  // not start the live check. Until then no message appears under an untouched field.
  connect(kg_->edit(), &QLineEdit::textEdited, this, [this] {
    if (typed_) return;
    typed_ = true;
    kg_->setLiveCheck(true);
    kg_->validate();
  });
  connect(kg_, &FormField::textChanged, this, &StockLossForm::refreshHint);
  // The book stock follows the book while the form is open.
  connect(&ledger(), &StateHolderBase::changed, this, [this] {
    refreshHint();
    if (typed_) kg_->validate();
  });
  retranslate();
}

void StockLossForm::showEvent(QShowEvent* e) {
  FormShell::showEvent(e);
  if (!property("focused").toBool()) {
    setProperty("focused", true);
    kg_->edit()->setFocus(Qt::OtherFocusReason);
  }
}

// The stock as of the chosen date, not of now, so a count entered for an earlier day is compared
// with that day's book.
double StockLossForm::bookStock() const { return ledgerState().inStock(item_.id, toDateTime(dateValue_)); }

// Empty when the text is no weight, and also when the count gives no valid loss against the book.
std::optional<double> StockLossForm::countedLoss() const {
  const auto counted = readWeight(kg_->text());
  if (!counted) return std::nullopt;
  return lossFromCount(bookStock(), *counted);
}

std::optional<QString> StockLossForm::weightError(const QString& text) const {
  const AppLocalizations& t = l10nOf(this);
  const auto kg = readWeight(text);
  // Unreadable text is handled first, so a missing loss further down can only come from the count
  // itself.
  if (!kg) return figureError(t, text, /*money=*/false);
  if (old_) {
    // A recorded loss must come to more than zero in grams. A weight that grams() cannot give
    // counts as zero and is refused too.
    if (!(grams(*kg).value_or(0) > 0)) return t.zeroWeightError();
    return std::nullopt;
  }
  // A count equal to the book passes here: its loss is 0, which is a result and not a missing one.
  if (!countedLoss()) return t.moreThanBook();
  return std::nullopt;
}

void StockLossForm::refreshHint() {
  // The book comparison belongs to counting; an old loss is edited as a plain weight and gets no
  // hint.
  if (old_) return;
  const AppLocalizations& t = l10nOf(this);
  const format::FormatContext fc = fmtOf(this);
  const double book = bookStock();
  const auto loss = countedLoss();
  if (loss) {
    kg_->setHint(*loss == 0 ? t.matchesTheBook() : t.bookAndLoss(format::stockKg(fc, book), format::kg(fc, *loss)));
  } else {
    kg_->setHint(t.inStockHint(format::stockKg(fc, book)));
  }
}

void StockLossForm::retranslate() {
  FormShell::retranslate();
  const AppLocalizations& t = l10nOf(this);
  setTitle((old_ ? t.weightLoss() : t.countStock()) + QString::fromUtf8(" · ") + itemName(this, item_));
  kg_->setLabel(old_ ? t.weightLost() : t.inShopNow());
  kg_->setSuffix(t.kgUnit());
  note_->setLabel(t.noteOptional());
  refreshHint();
}

QCoro::Task<> StockLossForm::onSave() {
  QPointer<StockLossForm> self(this);
  if (!old_) {
    // Worked out against the book as it stands at saving. If the count matches the book, the loss
    // is 0: nothing is written and the form just closes.
    const double loss = countedLoss().value_or(0);
    if (loss > 0) {
      auto write = ledger().addLoss(item_.id, toDateTime(dateValue_), loss, trimmed(note_).toStdString());
      co_await std::move(write);
    }
    if (self && self->shown()) closeForm();
    co_return;
  }
  StockLoss x = *old_;
  x.date = toDateTime(dateValue_);
  x.kg = readWeight(kg_->text()).value_or(0);
  x.note = trimmed(note_).toStdString();
  auto write = ledger().editLoss(x);
  const RowEdit r = co_await std::move(write);
  if (self) closeIfWritten(r);
}

// ---- opening ----

QCoro::Task<> showPartyForm(QWidget* context, BookGeneration& gen, std::optional<Party> party) {
  auto* form = new PartyForm(gen, std::move(party));
  co_await showFormSheet(context, form);
}

QCoro::Task<> showItemForm(QWidget* context, BookGeneration& gen, std::optional<Item> item, bool codeRequired) {
  auto* form = new ItemForm(gen, std::move(item), codeRequired);
  co_await showFormSheet(context, form);
}

QCoro::Task<> showRateForm(QWidget* context, BookGeneration& gen) {
  auto* form = new RateForm(gen);
  co_await showFormSheet(context, form);
}

QCoro::Task<> showTodaysRates(QWidget* context, BookGeneration& gen, bool rates) {
  // Larger screens use the common form sheet, with the language chip on the form. On a phone the
  // chip sits in the page's top bar, so the form is built without it.
  if (!isPhone(context)) {
    auto* form = new TodaysRatesForm(gen, rates, true);
    co_await showFormSheet(context, form);
    co_return;
  }
  // A page of its own: a top bar with the way back and the language chip, the form below.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("todaysRatesPage"));
  page->setAttribute(Qt::WA_StyledBackground);
  // The selector names this one widget, so the white background is not passed on to the fields
  // inside.
  page->setStyleSheet(QStringLiteral("QWidget#todaysRatesPage { background: white; }"));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 16, 8);
  auto* back = makeButton(QString(), "text", QStringLiteral("todaysRatesBack"));
  back->setIcon(icons::icon(icons::arrowBack, theme::ink, 22));
  bar->addWidget(back);
  bar->addStretch();
  bar->addWidget(new LanguageChip(gen.locale()));
  col->addLayout(bar);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  auto* innerCol = new QVBoxLayout(inner);
  innerCol->setContentsMargins(20, 8, 20, 24);
  // This page is not a dialog overlay, so fitRates() gives the rates their full height and the
  // outer scroll area moves the whole form.
  innerCol->addWidget(new TodaysRatesForm(gen, rates, false));
  // Takes up spare height, so a short form stays at the top of the page.
  innerCol->addStretch();
  scroll->setWidget(inner);
  col->addWidget(scroll, 1);
  Overlay* o = Overlay::show(context, page, Overlay::Placement::sideSheet, 100000);
  o->setObjectName(QStringLiteral("todaysRatesOverlay"));
  // The overlay is also the context object, so the connection ends with it and the captured
  // pointer is not used afterwards.
  QObject::connect(back, &QPushButton::clicked, o, [o] { o->dismiss(); });
  // The caller goes on only when the overlay has its answer.
  co_await Overlay::answer(o);
}

QCoro::Task<> showStockLossForm(QWidget* context, BookGeneration& gen, Item item, std::optional<StockLoss> loss) {
  auto* form = new StockLossForm(gen, std::move(item), std::move(loss));
  co_await showFormSheet(context, form);
}

}  // namespace kestrava::forms
