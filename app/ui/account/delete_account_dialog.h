#pragma once
// Account deletion: the dialog that explains it, offers a backup, sends a code to the signed-in
// phone and takes it back; after the server deleted the account, the book on this device is
// erased through the whole-book procedure.
#include <QPointer>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

#include "logic/delete_account_cubit.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace kestrava {

class BookGeneration;

class DeleteAccountDialog : public QWidget {
  Q_OBJECT
 public:
  // Takes over the holder; it closes with the dialog. `gen` serves "Export backup".
  DeleteAccountDialog(std::unique_ptr<DeleteAccountCubit> cubit, BookGeneration& gen, QWidget* parent = nullptr);
  ~DeleteAccountDialog() override;

  DeleteAccountCubit& cubit() const { return *cubit_; }

 protected:
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void onState();
  void refresh();
  // The content gets the height it needs, up to what the window leaves; beyond that it scrolls.
  void fit();
  QCoro::Task<> exportBackup();
  QCoro::Task<> run(bool deleting);

  std::unique_ptr<DeleteAccountCubit> cubit_;
  QPointer<BookGeneration> gen_;
  DeleteStep shownStep_;
  bool exporting_ = false;
  QLabel* title_;
  QScrollArea* scroll_;
  QWidget* content_;
  QLabel* explanation_;
  QWidget* codeStep_;
  QLabel* sentTo_;
  QLabel* codeLabel_;
  QLineEdit* code_;
  QLabel* error_;
  QBoxLayout* buttons_;
  QPushButton* cancel_;
  QPushButton* backup_;
  QPushButton* continue_;
  QPushButton* confirm_;
};

// The whole procedure from the account panel; completes when the dialog, and the erasing that
// may follow it, are over. The dialog lives on the window, so it outlasts the panel, which the
// sign-out that comes with the deletion may take down.
QCoro::Task<> showDeleteAccount(QWidget* context, BookGeneration& gen);

}  // namespace kestrava
