#pragma once
// The day book: one day's cash drawer, expenses and bank accounts, on a day of its own.
#include <QDateTime>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/screens/screen_kit.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;
namespace kestrava {
class AppCard;
class DateField;
namespace forms {
class FormField;
}
}  // namespace kestrava

namespace kestrava::screens {

struct DayBookDay;

class DayBookScreen : public RebuildingPage {
  Q_OBJECT
 public:
  explicit DayBookScreen(BookGeneration& gen, QWidget* parent = nullptr);
  QDateTime day() const { return day_; }
  void setDay(const QDateTime& day);
 signals:
  void closeRequested();

 protected:
  void build(QVBoxLayout* column) override;
  // Nothing to do while every list the day is read from is the last build's: a bill saved
  // without a payment, or a change of the stock, leaves the page as it is.
  bool refreshInPlace() override;
  QString arrangementKey() const override;

 private:
  // The lists the last build read, and for each of the day's bill payments the bill's creation
  // stamp it showed (the bills themselves are not compared: the book holds too many).
  struct Shown {
    QDateTime day;
    LedgerLists lists;
    std::vector<std::pair<std::string, std::optional<DateTime>>> paidBills;
  };
  // Keeps what the build read of `d` for refreshInPlace.
  void remember(const DayBookDay& d);
  QHBoxLayout* titleBar();
  // The date field over the cards, in two columns on a wide window when there are banks.
  QVBoxLayout* body(AppCard* cash, AppCard* expenses, const std::vector<AppCard*>& banks);
  std::optional<Shown> shown_;
  QDateTime day_;
  QDate today_;  // the shop's day when last seen
};

// The actual balance of a bank account on a date, with the book's expected balance beside it.
class BalanceDialog : public QWidget {
  Q_OBJECT
 public:
  BalanceDialog(BookGeneration& gen, std::string accountId, QDateTime date, QWidget* parent = nullptr);
  QDateTime date() const { return date_; }
  void setDate(const QDateTime& date);
  QLineEdit* field() const;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void fill();
  void refresh();
  void save();
  BookGeneration& gen_;
  std::string accountId_;
  QDateTime date_;
  bool error_ = false;
  forms::FormField* field_;
  QLabel* expected_;
  QLabel* difference_;
  DateField* dateField_;
  QPushButton* clear_;
  QPushButton* cancel_;
  QPushButton* save_;
};

QCoro::Task<> showDayBookPage(QWidget* context, BookGeneration& gen);
QCoro::Task<> showBalanceDialog(QWidget* context, BookGeneration& gen, std::string accountId, QDateTime date);

}  // namespace kestrava::screens
