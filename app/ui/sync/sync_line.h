#pragma once
// How the sync stands: the last sync or the failure, the changes waiting, those the server
// refused and those kept back because they point at rows the book does not have (with their
// list a button away), and "Sync now". Shows nothing while sync is off.
#include <QString>
#include <QWidget>

#include <vector>

#include "data/database_subscription.h"
#include "data/sync/sync_book_reads.h"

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
  void onProblems(const std::vector<SyncProblemRow>& rows);

  BookGeneration& gen_;
  QLabel* text_;
  QLabel* waiting_;
  QLabel* refused_;
  QLabel* held_;
  QPushButton* heldToggle_;
  QLabel* heldList_;
  QPushButton* syncNow_;
  DatabaseSubscription problems_;
  struct HeldRow {
    QString table, id, reason;
  };
  std::vector<HeldRow> heldRows_;
  bool showHeld_ = false;
};

}  // namespace kestrava
