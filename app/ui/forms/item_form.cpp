/*
 * Builds the sheet in which an item is added or edited and turns its fields into one ledger write.
 * With an item in old_ the form edits a copy of it; without one it inserts a new row. The
 * constructor wires the checks, FormShell runs them on Save, and onSave then reads the fields,
 * relying on them having passed. A write that throws leaves onSave before the form closes, and
 * onSaveFailed can then mark the code field.
 */
#include "ui/forms/item_form.h"

#include <QPointer>

#include "data/companions.h"
#include "data/refused_writes.h"
#include "domain/code_entry.h"
#include "domain/ledger_math.h"
#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/book_generation.h"
#include "ui/controls/widget_format.h"
#include "ui/dialogs.h"
#include "ui/forms/field_text.h"
#include "ui/forms/form_field.h"

namespace kestrava::forms {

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
  // Either name is enough. Both fields share this check and it reads both, so with both blank each
  // shows the message, and one filled name lets the two pass.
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
    code_->setText(QString::fromStdString(old_->code.value_or(std::string())));
    // Zero is shown as a blank field. onSave reads a blank back as 0, so an untouched field keeps
    // its value.
    if (old_->openingStock != 0) stock_->setText(fieldNum(old_->openingStock));
    if (old_->openingRate != 0) cost_->setText(format::moneyField(old_->openingRate));
  }
  // Must come last: it uses the fields made above, whose labels are empty until it runs.
  retranslate();
}

// A blank code passes unless codeRequired_ is set. The letters rule comes before the lookup, so
// only a well-formed code is compared with the book.
std::optional<QString> ItemForm::codeError(const QString& text) const {
  const AppLocalizations& t = l10nOf(this);
  const QString code = text.trimmed();
  if (code.isEmpty()) {
    if (codeRequired_) return t.required();
    return std::nullopt;
  }
  if (!isItemCode(code.toStdString())) return t.codeLettersOnly();
  if (const Item* other = ledgerState().codes().find(code.toStdString())) {
    // On an edit the book still holds this item under its own code; comparing ids keeps it from
    // clashing with itself.
    if (!old_ || other->id != old_->id) return t.alreadyUsedBy(itemName(this, *other));
  }
  return std::nullopt;
}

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
  // The form can be destroyed while the write is awaited, so self is tested before a member is
  // used again.
  QPointer<ItemForm> self(this);
  const QString en = trimmed(en_), ml = trimmed(ml_), code = trimmed(code_);
  // A single name serves for both languages: "Pepper" with no Malayalam name is stored as Pepper
  // twice.
  const std::string nameEn = (en.isEmpty() ? ml : en).toStdString();
  const std::string nameMl = (ml.isEmpty() ? en : ml).toStdString();
  // A blank code is stored as null, not as an empty string.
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
  // Starts from the stored item, so values without a field here, such as the id, go back
  // unchanged.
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

QCoro::Task<> showItemForm(QWidget* context, BookGeneration& gen, std::optional<Item> item, bool codeRequired) {
  auto* form = new ItemForm(gen, std::move(item), codeRequired);
  co_await showFormSheet(context, form);
}

}  // namespace kestrava::forms
