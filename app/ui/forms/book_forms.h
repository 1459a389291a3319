#pragma once
// The forms of the book's lists: party, item, the two rate forms and the stock count.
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

namespace kestrava {

class DateField;

namespace forms {

class ChoiceField;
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

// Count (no `loss`): the weight now in the shop against the book; edit: a stored loss.
class StockLossForm : public FormShell {
  Q_OBJECT
 public:
  StockLossForm(BookGeneration& gen, Item item, std::optional<StockLoss> loss = std::nullopt);
  FormField* weightField() const { return kg_; }

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;
  void showEvent(QShowEvent* e) override;

 private:
  double bookStock() const;
  std::optional<double> countedLoss() const;
  std::optional<QString> weightError(const QString& text) const;
  void refreshHint();
  Item item_;
  std::optional<StockLoss> old_;
  FormField* kg_;
  FormField* note_;
  DateField* date_;
  QDateTime dateValue_;
  bool typed_ = false;
};

QCoro::Task<> showPartyForm(QWidget* context, BookGeneration& gen, std::optional<Party> party = std::nullopt);
QCoro::Task<> showItemForm(QWidget* context, BookGeneration& gen, std::optional<Item> item = std::nullopt,
                           bool codeRequired = false);
QCoro::Task<> showRateForm(QWidget* context, BookGeneration& gen);
// A page of its own on a phone, else a form sheet; completes when it closes.
QCoro::Task<> showTodaysRates(QWidget* context, BookGeneration& gen, bool rates = true);
QCoro::Task<> showStockLossForm(QWidget* context, BookGeneration& gen, Item item,
                                std::optional<StockLoss> loss = std::nullopt);

}  // namespace forms
}  // namespace kestrava
