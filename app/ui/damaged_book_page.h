#pragma once
// The page shown instead of everything else when the book file is damaged, incomplete, or had a
// foreign journal beside it: what was found, what was kept, and what to do.
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

class QLabel;
class QPushButton;

namespace kestrava {

class AppLocalizations;

struct BookDamageReport {
  enum class Found { atOpening, whileOpen, strayJournal };
  Found found = Found::atOpening;
  QString bookPath;
  // strayJournal: whether the book was put back intact, where the side file lies and the safety copy.
  bool bookIntact = true;
  QString setAside;
  QString safetyCopy;
};

// The report for a failed opening, or nothing when the error is not about a damaged book.
bool damageReportOf(const std::exception& error, const QString& bookPath, BookDamageReport& out);

// Object name "bookDamaged"; texts "bookDamagedTitle", "bookDamagedMessage", "bookDamagedAdvice",
// "bookDamagedFiles" (the book file, and the folder of its backups and safety copies); the Close
// button "bookDamagedClose" closes the window, and "bookRestoreBackup", once offered, starts a
// restore.
class DamagedBookPage : public QWidget {
  Q_OBJECT
 public:
  explicit DamagedBookPage(BookDamageReport report, QWidget* parent = nullptr);

  // Shows "Restore a backup", which runs `start`: the owner's task, since a restore that works
  // replaces this page.
  void offerRestore(std::function<void()> start);

 protected:
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void refresh();

  BookDamageReport report_;
  QLabel* title_;
  QLabel* message_;
  QLabel* advice_;
  QLabel* files_;
  QPushButton* close_;
  QPushButton* restore_;
  std::function<void()> startRestore_;
};

}  // namespace kestrava
