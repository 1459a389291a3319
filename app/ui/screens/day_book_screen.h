#pragma once
// The day book: one day's cash drawer, expenses and bank accounts, on a day of its own.
#include <QDateTime>

#include "ui/screens/screen_kit.h"

class QLineEdit;
class QPushButton;
namespace kestrava {
class DateField;
namespace forms {
class FormField;
}
}

namespace kestrava::screens {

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
  QString arrangementKey() const override;

 private:
  QDateTime day_;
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
