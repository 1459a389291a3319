#pragma once
// The money accounts inside the settings form: the cash account (shown, never changed) and the
// bank accounts, which can be added, renamed, moved, hidden and deleted. Every change is written
// at once through the ledger holder; the section follows the ledger state.
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "domain/rows.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrava {

class BookGeneration;

namespace settings {

class AccountsSection : public QWidget {
  Q_OBJECT
 public:
  explicit AccountsSection(BookGeneration& gen, QWidget* parent = nullptr);

  // Every live account, hidden ones included: cash first, then by sort order, then by id.
  std::vector<Account> shownAccounts() const;
  // The bank accounts in their shown order.
  std::vector<Account> bankAccounts() const;

  // The steps behind the controls, for the keyboard and the tests.
  QCoro::Task<> addAccount();
  QCoro::Task<> showActions(std::string accountId);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void rebuild();
  void retranslate();
  QCoro::Task<> move(std::string accountId, int delta);

  BookGeneration& gen_;
  QLabel* heading_;
  QLabel* explanation_;
  QVBoxLayout* rows_;
  QPushButton* add_;
};

// The name dialog of a bank account: the trimmed name, or none when cancelled or dismissed.
// `current`: the account being renamed (none when adding).
QCoro::Task<std::optional<QString>> askAccountName(QWidget* context, QString title, std::vector<Account> accounts,
                                                   std::optional<Account> current = std::nullopt);

}  // namespace settings
}  // namespace kestrava
