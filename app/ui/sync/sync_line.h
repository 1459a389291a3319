#pragma once
// How the sync stands: the last sync or the failure, the changes waiting and those the server
// refused, and "Sync now". Shows nothing while sync is off.
#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrava {

class BookGeneration;

class SyncLine : public QWidget {
  Q_OBJECT
 public:
  explicit SyncLine(BookGeneration& gen, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();

  BookGeneration& gen_;
  QLabel* text_;
  QLabel* waiting_;
  QLabel* refused_;
  QPushButton* syncNow_;
};

}  // namespace kestrava
