#pragma once
// A payment to or from a party outside a bill: its direction, amount, account, date and note.
#include <optional>

#include "domain/rows.h"
#include "ui/forms/entry_form.h"

namespace kestrava::forms {

class AccountChooser;
class AccountPick;
class TwoWayChooser;

class PaymentForm : public EntryForm {
  Q_OBJECT
 public:
  PaymentForm(BookGeneration& gen, Party party, int64_t balance, std::optional<Payment> old = std::nullopt);
  TwoWayChooser* direction() const { return dir_; }
  AccountChooser* accountChip() const;

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;

 private:
  Party party_;
  std::optional<Payment> old_;
  TwoWayChooser* dir_;
  AccountPick* account_;
};

QCoro::Task<> showPaymentForm(QWidget* context, BookGeneration& gen, Party party, int64_t balance,
                              std::optional<Payment> old = std::nullopt);

}  // namespace kestrava::forms
