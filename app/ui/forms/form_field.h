#pragma once
// The controls of the book forms: a labelled text field (prefix, suffix, hint, error), a
// labelled drop-down, a two-way chooser, a flow layout for wrapping chips and the account chip.
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "ui/controls/pill_chip.h"
#include "ui/forms/form_rules.h"

class QLabel;
class QPushButton;

namespace kestrava {
class LedgerCubit;
}

namespace kestrava::forms {

// A check the form runs on Save; answers whether the control passed.
class Checked {
 public:
  virtual ~Checked() = default;
  virtual bool validate() = 0;
};

// A text field with its label above, an optional prefix and suffix inside the frame, and one
// line under it: the error after a failed check, else the hint. The line edit carries `key` as
// its object name; the error label is key + "Error", the hint key + "Hint".
class FormField : public QWidget, public Checked {
  Q_OBJECT
 public:
  FormField(const QString& key, const QString& label, QWidget* parent = nullptr);

  QLineEdit* edit() const { return edit_; }
  QString text() const { return edit_->text(); }
  void setText(const QString& text) { edit_->setText(text); }
  void setLabel(const QString& label);
  void setPrefix(const QString& prefix);
  void setSuffix(const QString& suffix);
  void setHint(const QString& hint);
  void setCheck(Check check) { check_ = std::move(check); }
  // Checks on every change from now on (the first check still waits for typing or Save).
  void setLiveCheck(bool on) { live_ = on; }
  // Upper-cases every edit, keeping the cursor.
  void setUpperCase(bool on);

  bool validate() override;
  // Shows a message as a failed check would (none clears it).
  void setError(const std::optional<QString>& error);
  std::optional<QString> error() const { return error_; }
  QLabel* errorLabel() const { return errorLabel_; }
  QLabel* hintLabel() const { return hintLabel_; }

 signals:
  void textChanged(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void refreshLine();
  QLabel* label_;
  QLabel* prefix_;
  QLabel* suffix_;
  QFrame* frame_;
  QLineEdit* edit_;
  QLabel* hintLabel_;
  QLabel* errorLabel_;
  Check check_;
  std::optional<QString> error_;
  QString hint_;
  bool live_ = false;
  bool upper_ = false;
};

// A drop-down with its label and error line. Each entry carries an id; `check` gets the
// chosen id (empty for none).
class ChoiceField : public QWidget, public Checked {
  Q_OBJECT
 public:
  ChoiceField(const QString& key, const QString& label, QWidget* parent = nullptr);
  QComboBox* combo() const { return combo_; }
  void setLabel(const QString& label);
  // Replaces the entries; keeps `selected` when it is among them, else shows none.
  void setEntries(const std::vector<std::pair<std::string, QString>>& entries, const std::string& selected);
  std::string selected() const;
  void setSelected(const std::string& id);
  void setCheck(std::function<std::optional<QString>(const std::string&)> check) { check_ = std::move(check); }
  bool validate() override;
  void setError(const std::optional<QString>& error);
  QLabel* errorLabel() const { return errorLabel_; }

 signals:
  void chosen(const std::string& id);

 private:
  QLabel* label_;
  QComboBox* combo_;
  QLabel* errorLabel_;
  std::function<std::optional<QString>(const std::string&)> check_;
  bool filling_ = false;
};

// Two adjoining buttons, one of them selected ("Received" | "Paid").
class TwoWayChooser : public QWidget {
  Q_OBJECT
 public:
  TwoWayChooser(const QString& keyA, const QString& keyB, QWidget* parent = nullptr);
  void setLabels(const QString& a, const QString& b);
  void setSecond(bool second);
  bool second() const { return second_; }
  QPushButton* button(int i) const { return i == 0 ? a_ : b_; }

 signals:
  void changed(bool second);

 private:
  void refresh();
  QPushButton* a_;
  QPushButton* b_;
  bool second_ = false;
};

// The chip of one account (wallet icon and the account's name, "?" for one not in the book);
// a tap opens the paid-with sheet for one account.
class AccountChooser : public PillChip {
  Q_OBJECT
 public:
  // `total` gives the amount the sheet shows at the moment of the tap.
  AccountChooser(LedgerCubit& ledger, std::function<int64_t()> total,
                 std::function<const Account*(const std::string&)> find, QWidget* parent = nullptr);
  void setAccount(const std::string& id);
  std::string account() const { return id_; }
  // Money coming in: the sheet is headed "Received with" rather than "Paid with".
  void setReceived(bool received) { received_ = received; }
  // Opens the sheet; a choice arrives through `chosen`.
  QCoro::Task<> pick();

 signals:
  void chosen(const std::string& id);

 protected:
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void refresh();
  LedgerCubit& ledger_;
  std::function<int64_t()> total_;
  std::function<const Account*(const std::string&)> find_;
  std::string id_;
  bool received_ = false;
};

}  // namespace kestrava::forms
