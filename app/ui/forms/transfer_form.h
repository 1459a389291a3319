#pragma once
// An exchange: money moved from one of the shop's accounts to another, with who carried it.
#include <optional>
#include <string>
#include <vector>

#include "domain/rows.h"
#include "ui/forms/entry_form.h"

namespace kestrava::forms {

class ChoiceField;
class FormField;

class TransferForm : public EntryForm {
  Q_OBJECT
 public:
  explicit TransferForm(BookGeneration& gen, std::optional<Transfer> old = std::nullopt);
  ChoiceField* fromField() const { return from_; }
  ChoiceField* toField() const { return to_; }
  FormField* personField() const { return person_; }

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;

 private:
  std::vector<std::pair<std::string, QString>> accountEntries() const;
  std::optional<Transfer> old_;
  LedgerState snapshot_;
  ChoiceField* from_;
  ChoiceField* to_;
  FormField* person_;
};

QCoro::Task<> showTransferForm(QWidget* context, BookGeneration& gen, std::optional<Transfer> old = std::nullopt);

}  // namespace kestrava::forms
