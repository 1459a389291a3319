#pragma once
// The sign-in sheet: the number step, the code step with its 30 s resend countdown.
#include <QPointer>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

#include "logic/login_cubit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kestrava {

class AuthRepository;

class LoginForm : public QWidget {
  Q_OBJECT
 public:
  // Takes over the holder; it closes with the form.
  explicit LoginForm(std::unique_ptr<LoginCubit> cubit, QWidget* parent = nullptr);
  ~LoginForm() override;

  LoginCubit& cubit() const { return *cubit_; }
  bool countingDown() const;

 protected:
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void onState();
  void refresh();
  void submit();
  void countDown();

  std::unique_ptr<LoginCubit> cubit_;
  LoginState last_;
  QLabel* title_;
  QWidget* phoneStep_;
  QLabel* phoneLabel_;
  QLineEdit* phone_;
  QLabel* phoneError_;
  QWidget* codeStep_;
  QLabel* sentTo_;
  QPushButton* changeNumber_;
  QLabel* codeLabel_;
  QLineEdit* code_;
  QLabel* codeError_;
  QPushButton* resend_;
  QPushButton* cancel_;
  QPushButton* submit_;
  QWidget* busy_;
  QTimer* timer_ = nullptr;
};

// Opens the sheet from `context`; true when the user signed in, false when it was cancelled or
// dismissed. `clock` is for tests.
QCoro::Task<bool> showLogin(QWidget* context, AuthRepository& repository, LoginCubit::Clock clock = {});

}  // namespace kestrava
