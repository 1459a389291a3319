#pragma once
// The paid-with sheet (a paid amount split over the book's accounts), the chip that shows the
// current choice, and the account texts that go with them.
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "domain/ledger_math.h"
#include "domain/purchase_draft.h"
#include "ui/controls/amount_text.h"
#include "ui/controls/pill_chip.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kestrava {

class LedgerCubit;
class LedgerState;
struct Account;

// "?" without an account, "Cash" for the cash kind whatever its stored name, else its name.
QString accountName(const QWidget* context, const Account* account);
// "Split" for more than one row, else the name of the first row's account.
QString paidWithLabel(const QWidget* context, const LedgerState& ledger, const std::vector<PaidWithRow>& rows);
// "Paid now ₹1,200 (Cash ₹200 · Bank ₹1,000)"; empty without payments.
QString paidNowText(const QWidget* context, const std::vector<AccountAmount>& payments,
                    const std::function<const Account*(const std::string&)>& lookUp);

class PaidWithForm : public QWidget {
  Q_OBJECT
 public:
  PaidWithForm(LedgerCubit& ledger, Paise total, std::vector<PaidWithRow> rows, bool received = false,
               bool single = false, QWidget* parent = nullptr);

  // The rows Save would answer: the first row's amount "", the others trimmed.
  std::vector<PaidWithRow> answerRows() const;
  bool errorShown() const;

 signals:
  void saved(const std::vector<PaidWithRow>& rows);
  void cancelled();

 protected:
  void changeEvent(QEvent* e) override;
  // With one account, Return on its list picks the account shown, as Save does.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void rebuild();
  // What the account lists show: a new ledger state that changes none of it leaves the rows,
  // and the field being typed in, alone.
  QString choicesKey() const;
  void ledgerChanged();
  void refreshFigures();
  void addRow();
  void removeRow(int i);
  void save();
  std::vector<Account> choicesFor(const std::string& current) const;

  LedgerCubit& ledger_;
  Paise total_;
  bool received_;
  bool single_;
  std::vector<std::string> accounts_;
  std::vector<QString> amounts_;
  bool error_ = false;
  // The last row's field takes the focus when its row is first shown empty, not on a redraw.
  bool focusNewRow_ = true;
  QString shownKey_;

  QLabel* heading_;
  AmountText* totalText_;
  QVBoxLayout* rowsBox_;
  QWidget* rowsHost_ = nullptr;
  QLabel* firstFigure_ = nullptr;
  QLabel* errorText_;
  QPushButton* addSplit_;
  QPushButton* cancel_;
  QPushButton* save_;
};

// Opens the sheet; answers the rows chosen, or nothing when it was closed without saving.
QCoro::Task<std::optional<std::vector<PaidWithRow>>> showPaidWith(QWidget* context, LedgerCubit& ledger, Paise total,
                                                                  std::vector<PaidWithRow> rows, bool received = false,
                                                                  bool single = false);

// The chip that shows the paid-with choice: the account, or "Split". The clickable chip inside is
// keyed "accountChip"; it is made again when its icon changes.
class AccountChip : public QWidget {
  Q_OBJECT
 public:
  AccountChip(LedgerCubit& ledger, std::vector<PaidWithRow> rows, bool hideIcon = false, QWidget* parent = nullptr);
  void setRows(std::vector<PaidWithRow> rows);
  const std::vector<PaidWithRow>& rows() const { return rows_; }
  PillChip* chip() const { return chip_; }
  QString label() const;

 signals:
  void clicked();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  LedgerCubit& ledger_;
  std::vector<PaidWithRow> rows_;
  bool hideIcon_;
  int glyphKind_ = -1;
  PillChip* chip_ = nullptr;
};

}  // namespace kestrava
