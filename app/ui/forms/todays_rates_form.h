#pragma once
// The morning form: today's rate of each coded item and the cash in hand.
#include <QDateTime>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/rows.h"
#include "ui/forms/form_shell.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace kestrava::forms {

class FormField;

// Today's rate of every coded item (when `rates`) and, while today has no cash record, the cash in
// hand. Its day is the moment it opened.
class TodaysRatesForm : public FormShell {
  Q_OBJECT
 public:
  TodaysRatesForm(BookGeneration& gen, bool rates = true, bool withChip = true);
  QPushButton* sameAsYesterdayButton() const { return same_; }
  FormField* cashField() const { return cash_; }
  FormField* rateField(const std::string& itemId) const;

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void sameAsYesterday();
  // The rate fields' share of a dialog that must fit the window.
  void fitRates();
  bool rates_;
  QDateTime opened_;
  bool askCash_ = false;
  std::optional<int64_t> carried_;
  std::optional<DateTime> carriedDay_;
  std::vector<Item> items_;
  std::map<std::string, int64_t> last_;
  std::vector<std::pair<std::string, FormField*>> fields_;
  QLabel* day_;
  FormField* cash_ = nullptr;
  QPushButton* same_ = nullptr;
  QScrollArea* ratesScroll_ = nullptr;
};

// A page of its own on a phone, else a form sheet; completes when it closes.
QCoro::Task<> showTodaysRates(QWidget* context, BookGeneration& gen, bool rates = true);

}  // namespace kestrava::forms
