/*
 * Takes a stock count of one item, or edits a stored loss, through the same weight field. For a
 * count the field is what lies in the shop, and countedLoss turns it into a loss against the book
 * stock at dateValue_; for an edit it is the loss itself. A new date or a ledger change refreshes
 * the hint and, after the first keystroke, checks the weight again. onSave writes the loss and
 * closes the sheet.
 */
#include "ui/forms/stock_loss_form.h"

#include <QPointer>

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

StockLossForm::StockLossForm(BookGeneration& gen, Item item, std::optional<StockLoss> loss)
    : FormShell(gen, QStringLiteral("StockLossForm")),
      item_(std::move(item)),
      old_(std::move(loss)),
      dateValue_(old_ ? toQDateTime(old_->date) : now()) {
  kg_ = new FormField(QStringLiteral("lossKg"), QString());
  kg_->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  kg_->setCheck([this](const QString& s) { return weightError(s); });
  note_ = new FormField(QStringLiteral("lossNote"), QString());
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
  // textEdited comes only from the user's typing, not from setText, so a prefilled or untouched
  // field gets no early error. The first keystroke turns live checking on, and later ones return
  // at once.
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
  // Focus is set on the first show only; later ones leave the cursor where it is.
  if (!property("focused").toBool()) {
    setProperty("focused", true);
    kg_->edit()->setFocus(Qt::OtherFocusReason);
  }
}

double StockLossForm::bookStock() const { return ledgerState().inStock(item_.id, toDateTime(dateValue_)); }

// None when the text is not a weight or the count is above the book. With 50 kg in the book, a
// count of 48 gives 2 and a count of 50 gives 0.
std::optional<double> StockLossForm::countedLoss() const {
  const auto counted = readWeight(kg_->text());
  if (!counted) return std::nullopt;
  return lossFromCount(bookStock(), *counted);
}

std::optional<QString> StockLossForm::weightError(const QString& text) const {
  const AppLocalizations& t = l10nOf(this);
  const auto kg = readWeight(text);
  if (!kg) return figureError(t, text, /*money=*/false);
  if (old_) {
    // Tested in grams; a weight that grams() cannot convert counts as 0 and is refused.
    if (!(grams(*kg).value_or(0) > 0)) return t.zeroWeightError();
    return std::nullopt;
  }
  // The text is known to be a weight here, so none means a count above the book. countedLoss reads
  // kg_ itself, which must hold the same text.
  if (!countedLoss()) return t.moreThanBook();
  return std::nullopt;
}

void StockLossForm::refreshHint() {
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
    const double loss = countedLoss().value_or(0);
    // A count that matches the book writes nothing and just closes. The loss is worked out anew
    // here, from the book as it stands at Save.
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

QCoro::Task<> showStockLossForm(QWidget* context, BookGeneration& gen, Item item, std::optional<StockLoss> loss) {
  auto* form = new StockLossForm(gen, std::move(item), std::move(loss));
  co_await showFormSheet(context, form);
}

}  // namespace kestrava::forms
