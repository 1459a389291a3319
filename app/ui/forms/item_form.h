#pragma once
// An item of the book: its two names, code, stock and cost; a new one or an edit.
#include <optional>

#include "domain/rows.h"
#include "ui/forms/form_shell.h"

namespace kestrava::forms {

class FormField;

// `codeRequired`: the first-run items page, where every item needs a code.
class ItemForm : public FormShell {
  Q_OBJECT
 public:
  ItemForm(BookGeneration& gen, std::optional<Item> item = std::nullopt, bool codeRequired = false);

 protected:
  QCoro::Task<> onSave() override;
  void onSaveFailed(std::exception_ptr error) override;
  void retranslate() override;

 private:
  std::optional<QString> codeError(const QString& text) const;
  std::optional<Item> old_;
  bool codeRequired_;
  FormField* en_;
  FormField* ml_;
  FormField* code_;
  FormField* stock_;
  FormField* cost_;
};

QCoro::Task<> showItemForm(QWidget* context, BookGeneration& gen, std::optional<Item> item = std::nullopt,
                           bool codeRequired = false);

}  // namespace kestrava::forms
