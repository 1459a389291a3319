#pragma once
// A party of the book: name, phone, place and opening balance; a new one or an edit.
#include <optional>

#include "domain/rows.h"
#include "ui/forms/form_shell.h"

namespace kestrava::forms {

class FormField;

class PartyForm : public FormShell {
  Q_OBJECT
 public:
  explicit PartyForm(BookGeneration& gen, std::optional<Party> party = std::nullopt);

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;
  void showEvent(QShowEvent* e) override;

 private:
  std::optional<Party> old_;
  FormField* name_;
  FormField* phone_;
  FormField* place_;
  FormField* opening_;
};

QCoro::Task<> showPartyForm(QWidget* context, BookGeneration& gen, std::optional<Party> party = std::nullopt);

}  // namespace kestrava::forms
