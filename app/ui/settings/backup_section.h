#pragma once
// The backup part of the settings form: when the last backup was made, export of the whole book
// through the share service, and restore from a file the trader picks.
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "data/backup_files.h"
#include "domain/date_time.h"

class QLabel;
class QPushButton;

namespace kestrava {

class BookGeneration;

namespace settings {

class BackupSection : public QWidget {
  Q_OBJECT
 public:
  explicit BackupSection(BookGeneration& gen, QWidget* parent = nullptr);

  bool busy() const { return busy_; }
  // What the two buttons run; one at a time.
  QCoro::Task<> exportBackup();
  QCoro::Task<> restore();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  QCoro::Task<> run(bool restoring);
  QCoro::Task<> restoreSteps();
  void setBusy(bool on);
  void refresh();

  BookGeneration& gen_;
  QLabel* heading_;
  QLabel* last_;
  QPushButton* export_;
  QPushButton* restore_;
  bool busy_ = false;
};

// Exports the open book to the temporary folder and offers it through the share service of the
// root. Only a file written where the trader chose counts as a backup; a dismissed offer or a
// failure is said in a snack bar and changes nothing. The temporary copy is deleted afterwards.
// Never throws.
QCoro::Task<> shareBackupFile(QWidget* context, BookGeneration& gen);

// The whole-book action of a restore from `copy` (a checked backup in the temporary folder): the
// swap, then one test open of the restored book; a failure of either puts the old book back
// byte for byte. When the old book could not be put back, throws AppActions::ActionFailure with
// a text that names the file it is kept in, so "your data was not changed" is said only when it
// is true. `copy` is deleted whatever the outcome.
QCoro::Task<> restoreBookFrom(QString copy, QString databaseFile, DateTime now, bool ml,
                              BookFileOps& ops = BookFileOps::real());

}  // namespace settings
}  // namespace kestrava
