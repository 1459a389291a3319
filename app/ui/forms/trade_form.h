#pragma once
// One bill line entered as a whole bill (a new sale or purchase), or one stored line edited
// together with its bill's kind, party, date, round-off, payments and note.
#include <QDateTime>

#include <optional>
#include <string>
#include <vector>

#include "domain/purchase_draft.h"
#include "domain/rows.h"
#include "ui/forms/form_shell.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestrava {

class AccountChip;
class AmountText;
class DateField;
class RestChoice;
class RoundOffLine;

namespace forms {

class ChoiceField;
class FormField;
class TwoWayChooser;

class TradeForm : public FormShell {
  Q_OBJECT
 public:
  TradeForm(BookGeneration& gen, TradeKind kind, bool fixedKind, std::optional<std::string> partyId = std::nullopt,
            std::optional<Trade> old = std::nullopt);

  ChoiceField* itemField() const { return item_; }
  ChoiceField* partyField() const { return party_; }
  FormField* quantityField() const { return qty_; }
  FormField* rateField() const { return rate_; }
  FormField* bagField() const { return bag_; }
  FormField* paidField() const { return paid_; }
  QCheckBox* soldAllSwitch() const { return soldAll_; }
  TradeKind kind() const { return kind_; }

  // Derived values, computed afresh at every use.
  double bagKg() const;
  double netKg() const;
  Paise amount() const;
  Paise lineTotal() const;
  Paise roundOff() const;
  Paise total() const;
  Paise paidNow() const;
  // Weight left in stock after a new sale of the chosen item; none when nothing would be left.
  std::optional<double> leftAfter(const LedgerState& s) const;

 protected:
  QCoro::Task<> onSave() override;
  void retranslate() override;
  void showEvent(QShowEvent* e) override;

 private:
  struct LineFields {
    std::string item;
    QString qty, rate, bag;
    bool operator==(const LineFields&) const = default;
  };
  LineFields lineFields() const;
  // The constructor's steps, top to bottom.
  void startFromStored();
  void buildHead();
  void buildLine();
  void buildTotal();
  void buildPayment();
  void fillFromStored();
  void hookUp();
  std::optional<RoundOffDecision> fromPaid() const;
  double quantity() const;
  void resetRoundOff();
  void refresh();
  void refreshLists();
  void pickItem(const std::string& id);
  QCoro::Task<> pickAccounts();
  QCoro::Task<> typeTotal();
  QCoro::Task<> saveNew(Paise r, std::vector<AccountAmount> rows);

  std::optional<Trade> old_;
  bool fixedKind_;
  LedgerState snapshot_;
  std::optional<Bill> bill_;
  TradeKind kind_;
  QDateTime date_;
  std::optional<std::string> partyId_;
  std::string itemId_;
  std::optional<int64_t> bags_;
  double deduction_ = 0;
  std::vector<PaidWithRow> paidWith_;
  LineRounding rounding_;
  Paise others_ = 0;
  std::optional<Paise> picked_;
  bool keepPending_ = false;
  bool showSplitError_ = false;
  bool roundOffReset_ = false;
  LineFields line_;
  bool refreshing_ = false;
  bool listing_ = false;  // the lists are being filled: no choice was made
  bool focused_ = false;

  TwoWayChooser* kindChooser_ = nullptr;
  ChoiceField* item_;
  QLabel* itemStock_;
  ChoiceField* party_;
  DateField* dateField_;
  FormField* qty_;
  FormField* rate_;
  QCheckBox* soldAll_;
  QLabel* soldAllLine_;

 public:
  QLabel* soldAllLine() const { return soldAllLine_; }
  QLabel* stockLine() const { return itemStock_; }

 private:
  FormField* bag_;
  QLabel* amountLabel_;
  AmountText* amountText_;
  QLabel* amountCaption_;
  QWidget* totalBox_;
  QLabel* totalLabel_;
  RoundOffLine* roundOffLine_;
  QPushButton* totalButton_;
  AmountText* totalText_;
  FormField* paid_;
  QPushButton* full_;
  QWidget* paidBox_;
  QWidget* restHost_;
  RestChoice* rest_ = nullptr;
  AccountChip* account_;
  QLabel* splitError_;
  FormField* note_;
};

// A new sale with its kind fixed and no party; completes when the form closes.
QCoro::Task<> showNewSale(QWidget* context, BookGeneration& gen);
// The trade form for one party with its kind fixed, or an edit of a stored sale line.
QCoro::Task<> showTradeForm(QWidget* context, BookGeneration& gen, TradeKind kind, bool fixedKind,
                            std::optional<std::string> partyId, std::optional<Trade> old = std::nullopt);

}  // namespace forms
}  // namespace kestrava
