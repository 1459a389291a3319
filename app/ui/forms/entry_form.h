#pragma once
// What the dated entry forms share: the amount, the note, the date and the counted-day question.
// Each adds a new entry or edits a stored one; an edit of a day whose cash was counted asks first,
// and a changed date keeps the stored time of day when the day itself is unchanged.
#include <QDateTime>

#include <optional>
#include <string>

#include "domain/rows.h"
#include "ui/forms/form_rules.h"
#include "ui/forms/form_shell.h"

namespace kestrava {

class DateField;

namespace forms {

class FormField;

class EntryForm : public FormShell {
  Q_OBJECT
 public:
  FormField* amountField() const { return amount_; }
  FormField* noteField() const { return note_; }
  DateField* dateField() const { return date_; }
  QDateTime date() const { return dateValue_; }

 protected:
  EntryForm(BookGeneration& gen, const QString& key, std::optional<DateTime> storedDate, QDateTime start);
  void addAmount();
  void addNote();
  void addDate();
  // Focuses the amount when the form opens for a new entry.
  void showEvent(QShowEvent* e) override;
  void retranslate() override;
  // The counted-day question of an edit (stored date, then the form's date); true to go on.
  // Also false when the form went meanwhile.
  QCoro::Task<bool> confirmEdit();
  int64_t amountValue() const;
  std::string noteValue() const;
  DateTime dateTimeValue() const { return toDateTime(dateValue_); }
  bool isEdit() const { return stored_.has_value(); }

  std::optional<DateTime> stored_;
  QDateTime dateValue_;
  FormField* amount_ = nullptr;
  FormField* note_ = nullptr;
  DateField* date_ = nullptr;
  bool focused_ = false;
};

}  // namespace forms
}  // namespace kestrava
