/*
 * Declares the form that adds a cash entry or, when given a stored one, edits it; amount, note,
 * date and the counted-day question come from EntryForm, and showCashAddForm opens it in a sheet.
 */
#pragma once
// Cash added to the shop's cash.
#include <optional>

#include "domain/rows.h"
#include "ui/forms/entry_form.h"

namespace kestrava::forms {

class CashAddForm : public EntryForm {
  Q_OBJECT
 public:
  CashAddForm(BookGeneration& gen, std::optional<CashAdd> old = std::nullopt, std::optional<QDate> day = std::nullopt);

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;

 private:
  std::optional<CashAdd> old_;
};

QCoro::Task<> showCashAddForm(QWidget* context, BookGeneration& gen, std::optional<CashAdd> old = std::nullopt,
                              std::optional<QDate> day = std::nullopt);

}  // namespace kestrava::forms
