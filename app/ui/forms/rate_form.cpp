/*
 * Adds a market rate for an item on a chosen date; stored rates are not edited here. The item list
 * is rebuilt from the ledger state when the ledger or the language changes, while the date field
 * hands each picked date to dateValue_. On Save the item and rate checks run first, then onSave
 * inserts the row and closes the sheet if it is still shown.
 */
#include "ui/forms/rate_form.h"

#include <QPointer>

#include "data/companions.h"
#include "domain/code_entry.h"
#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/date_field.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/field_text.h"
#include "ui/forms/form_field.h"

namespace kestrava::forms {

RateForm::RateForm(BookGeneration& gen) : FormShell(gen, QStringLiteral("RateForm")), dateValue_(now()) {
  item_ = new ChoiceField(QStringLiteral("rateItem"), QString());
  item_->setCheck([this](const std::string& id) -> std::optional<QString> {
    // An id the book no longer finds counts as no choice: the combo is cleared, so it agrees with
    // the message.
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
  // onSave reads dateValue_, not the widget, so this callback has to keep it up to date.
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

// The current choice is passed back in, so a rebuild does not lose it while its item is still
// listed.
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
  // Item names depend on the language. The first call, from the constructor, also fills the list.
  refreshItems();
}

QCoro::Task<> RateForm::onSave() {
  QPointer<RateForm> self(this);
  RatesInsert opt;
  opt.market = Value<std::string>(trimmed(market_).toStdString());
  const RatesCompanion row =
      RatesCompanion::insert(item_->selected(), toDateTime(dateValue_), readMoney(rate_->text()).value_or(0), opt);
  auto write = ledger().addRate(row);
  co_await std::move(write);
  if (self && self->shown()) closeForm();
}

QCoro::Task<> showRateForm(QWidget* context, BookGeneration& gen) {
  auto* form = new RateForm(gen);
  co_await showFormSheet(context, form);
}

}  // namespace kestrava::forms
