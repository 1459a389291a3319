#pragma once
// One market rate of an item on a day.
#include <QDateTime>

#include "domain/rows.h"
#include "ui/forms/form_shell.h"

namespace kestrava {

class DateField;

namespace forms {

class ChoiceField;
class FormField;

class RateForm : public FormShell {
  Q_OBJECT
 public:
  explicit RateForm(BookGeneration& gen);
  ChoiceField* itemField() const { return item_; }

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;

 private:
  void refreshItems();
  ChoiceField* item_;
  FormField* rate_;
  FormField* market_;
  DateField* date_;
  QDateTime dateValue_;
};

QCoro::Task<> showRateForm(QWidget* context, BookGeneration& gen);

}  // namespace forms
}  // namespace kestrava
