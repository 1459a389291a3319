#pragma once
// The account chip of the payment and expense forms.
#include <QLabel>
#include <QVBoxLayout>

#include <string>

#include "l10n/app_localizations.h"
#include "ui/app_window.h"
#include "ui/forms/form_field.h"
#include "ui/forms/form_shell.h"
#include "ui/theme.h"

namespace kestrava::forms {

// An account chip with its error line: a chosen account that is no longer open in the book
// shows "?" and "Required".
class AccountPick : public QWidget, public Checked {
 public:
  AccountPick(FormShell* form, FormField* amount, const std::string& accountId) : form_(form) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(4);
    chip_ = new AccountChooser(
        form->ledger(), [amount] { return amount ? readMoney(amount->text()).value_or(0) : 0; },
        [form](const std::string& id) { return form->ledgerState().account(id); });
    chip_->setAccount(accountId);
    col->addWidget(chip_, 0, Qt::AlignLeft);
    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("accountError"));
    theme::apply(error_, theme::TextStyle::bodySmall, theme::error);
    error_->hide();
    col->addWidget(error_);
    connect(chip_, &AccountChooser::chosen, this, [this](const std::string&) { error_->hide(); });
  }
  AccountChooser* chip() const { return chip_; }
  bool validate() override {
    // The chosen account may have been deleted meanwhile (by sync): no choice then.
    const bool live = form_->ledgerState().account(chip_->account()) != nullptr;
    if (!live) chip_->setAccount(std::string());
    error_->setText(l10nOf(this).required());
    error_->setVisible(!live);
    return live;
  }

 private:
  FormShell* form_;
  AccountChooser* chip_;
  QLabel* error_;
};

}  // namespace kestrava::forms
