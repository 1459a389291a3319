#pragma once
// Whether this book is the shop's book, with "Use the shop's book" or "Try again" when it is not
// (yet). Shows nothing while the link is off.
#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrava {

class BookGeneration;

class BookLinkLine : public QWidget {
  Q_OBJECT
 public:
  explicit BookLinkLine(BookGeneration& gen, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();

  BookGeneration& gen_;
  QLabel* text_;
  QLabel* error_;
  QPushButton* useShopBook_;
  QPushButton* tryAgain_;
};

}  // namespace kestrava
