/*
 * Declares a widget that shows a signed balance as an amount with a word below it, both coloured
 * by sign.
 */
#pragma once
#include <QWidget>

#include <cstdint>

class QLabel;

namespace kestrava {

class BalanceText : public QWidget {
  Q_OBJECT
 public:
  explicit BalanceText(int64_t balance, bool large = false, QWidget* parent = nullptr);
  void setBalance(int64_t balance);
  QString amountText() const;
  QString wordText() const;
  QColor colour() const;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  int64_t balance_;
  // Set only at construction; selects larger text and left alignment.
  bool large_;
  QLabel* amount_;
  QLabel* word_;
};

}  // namespace kestrava
