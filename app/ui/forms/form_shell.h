#pragma once
// The frame of every book form: a title row (with an optional chip at its end), the form's
// controls, and Cancel and Save of equal width. Fields are checked only when Save is pressed.
// Save is one run at a time: a second Save (a double click, Enter and a click) while the first
// still asks or writes is ignored, and Save works again once that run ends. A write that fails
// keeps the form open with its input and says so.
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "logic/ledger_cubit.h"

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace kestrava {

class BookGeneration;

namespace forms {

class Checked;

class FormShell : public QWidget {
  Q_OBJECT
 public:
  FormShell(BookGeneration& gen, const QString& key, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;
  // Shown at the end of the title row.
  void setChip(QWidget* chip);
  // none: "Cancel".
  void setCancelLabel(const std::optional<QString>& label);
  QVBoxLayout* body() const { return body_; }
  // Checked on Save, in the order added; every check runs, so every message shows.
  void addChecked(Checked* c) { checks_.push_back(c); }

  // Runs every check; true when all passed.
  bool validate();
  // Runs the form's save unless one is running.
  void save();
  bool saving() const { return saving_; }
  // Whether the form is still on screen (its sheet not closed or closing).
  bool shown() const;
  // Closes the sheet without an answer.
  void closeForm();

  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The form's own line under the fields: why the last save failed.
  QLabel* failureLabel() const { return failure_; }
  void showFailure(const std::optional<QString>& text);

  BookGeneration& generation() const { return gen_; }
  LedgerCubit& ledger() const;
  const LedgerState& ledgerState() const;

 protected:
  // The form's save after the checks passed; runs the form's questions and writes.
  virtual QCoro::Task<> onSave() = 0;
  // A write failed: the form may point at the field to blame. The shell shows the failure line.
  virtual void onSaveFailed(std::exception_ptr) {}
  // The ending of a bill edit: written → closes; the bill gone → closes and says so in a message.
  void finishEdit(RowEdit result);
  // The ending of an entry's edit: written → closes; the entry deleted meanwhile → stays open
  // with what the trader typed and says so under the fields.
  void closeIfWritten(RowEdit result);

  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;
  // Texts of the interface language, set again when it changes.
  virtual void retranslate();

 private:
  QCoro::Task<> run();

  BookGeneration& gen_;
  QLabel* title_;
  QHBoxLayout* titleRow_;
  QVBoxLayout* body_;
  QLabel* failure_;
  QPushButton* cancel_;
  QPushButton* save_;
  std::optional<QString> cancelLabel_;
  std::vector<Checked*> checks_;
  bool saving_ = false;
};

}  // namespace forms
}  // namespace kestrava
