/*
 * Adds a party or edits a stored one. The constructor fills the fields from old_ when there is
 * one, and its presence later decides the title, the first focus and whether onSave inserts or
 * edits. FormShell runs the name and opening balance checks before onSave, which reads the fields,
 * writes through the ledger and closes the sheet if it is still there.
 */
#include "ui/forms/party_form.h"

#include <QPointer>

#include "data/companions.h"
#include "domain/code_entry.h"
#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "l10n/format.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/dialogs.h"
#include "ui/forms/field_text.h"
#include "ui/forms/form_field.h"

namespace kestrava::forms {

PartyForm::PartyForm(BookGeneration& gen, std::optional<Party> party)
    : FormShell(gen, QStringLiteral("PartyForm")), old_(std::move(party)) {
  name_ = new FormField(QStringLiteral("partyName"), QString());
  phone_ = new FormField(QStringLiteral("partyPhone"), QString());
  place_ = new FormField(QStringLiteral("partyPlace"), QString());
  opening_ = new FormField(QStringLiteral("partyOpening"), QString());
  opening_->setPrefix(QString::fromUtf8("₹ "));
  phone_->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  name_->setCheck([this](const QString& s) -> std::optional<QString> {
    if (s.trimmed().isEmpty()) return l10nOf(this).required();
    return std::nullopt;
  });
  // The balance may be negative or left blank; a blank is saved as 0.
  opening_->setCheck([this](const QString& s) {
    return moneyCheck(l10nOf(this), MoneyRule{.required = false, .allowNegative = true, .positive = false})(s);
  });
  for (FormField* f : {name_, phone_, place_, opening_}) body()->addWidget(f);
  // Only these two can hold up a save. Phone and place have no check and are stored as typed, less
  // the spaces at their ends.
  addChecked(name_);
  addChecked(opening_);
  if (old_) {
    name_->setText(QString::fromStdString(old_->name));
    phone_->setText(QString::fromStdString(old_->phone));
    place_->setText(QString::fromStdString(old_->place));
    if (old_->openingBalance != 0) opening_->setText(format::moneyField(old_->openingBalance));
  }
  retranslate();
}

void PartyForm::showEvent(QShowEvent* e) {
  FormShell::showEvent(e);
  // A show event comes again when the form is hidden and shown, so the property marks the first
  // one and the cursor is not pulled back to the name later. An edit sets no focus here.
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
  // Guards the steps after the await: the sheet may be closed and the form deleted while the write
  // runs.
  QPointer<PartyForm> self(this);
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
    if (self && self->shown()) closeForm();
    co_return;
  }
  // Copying old_ keeps the party's id and whatever else the form does not show.
  Party p = *old_;
  p.name = name;
  p.phone = phone;
  p.place = place;
  p.openingBalance = opening;
  auto write = ledger().editParty(p);
  const RowEdit r = co_await std::move(write);
  if (self) closeIfWritten(r);
}

QCoro::Task<> showPartyForm(QWidget* context, BookGeneration& gen, std::optional<Party> party) {
  auto* form = new PartyForm(gen, std::move(party));
  co_await showFormSheet(context, form);
}

}  // namespace kestrava::forms
