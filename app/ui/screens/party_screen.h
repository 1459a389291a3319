#pragma once
// The full page of one party: its all-time balance and contact details, its ledger for the
// report period (newest first, with the running balance, and the balance carried into the
// period last), the buttons that start a purchase, a sale or a payment, and sharing the
// period's statement as a PDF.
#include <QWidget>

#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "domain/party_ledger.h"
#include "domain/report_period.h"
#include "ui/screens/trades_rows.h"

class QLabel;
class QListView;
class QPushButton;
class QToolButton;

namespace kestrava {

class BalanceText;
class BookGeneration;

namespace screens {

class PartyScreen : public QWidget {
  Q_OBJECT
 public:
  PartyScreen(BookGeneration& gen, std::string partyId, QWidget* parent = nullptr);

  QListView* list() const { return list_; }
  trades::RowModel* model() const { return model_; }
  BalanceText* balanceText() const { return balance_; }
  void tap(int row);
  void longPress(int row);
  // Builds the period's statement and hands it to the save-file service.
  QCoro::Task<> shareStatement();
  // Leaves the page (Esc, the back button, a delete of the party).
  void close();

 signals:
  void closed();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void rebuild();
  void placeButtons();
  QCoro::Task<> deleteParty();
  QCoro::Task<> paymentActions(std::string paymentId);

  BookGeneration& gen_;
  std::string partyId_;
  PartyStatement statement_;
  std::optional<DateRange> range_;
  QWidget* content_;
  QLabel* title_;
  QToolButton* share_;
  QToolButton* edit_;
  QToolButton* delete_;
  QLabel* balanceLabel_;
  BalanceText* balance_;
  QLabel* contact_;
  QLabel* ledgerTitle_;
  QListView* list_;
  trades::RowModel* model_;
  QWidget* empty_;
  QWidget* hint_;
  QPushButton* purchase_;
  QPushButton* sale_;
  QPushButton* payment_;
};

// A name Windows accepts: \\ / : * ? " < > | and control characters removed, runs of whitespace
// made one blank, leading blanks and trailing dots and blanks trimmed, at most 100 characters
// (".pdf" kept); "Statement.pdf" when nothing is left.
QString safeStatementFileName(const QString& name);

// Shows the party's page over the window, as a full page; it closes on back.
PartyScreen* openPartyPage(QWidget* context, BookGeneration& gen, const std::string& partyId);

}  // namespace screens
}  // namespace kestrava
