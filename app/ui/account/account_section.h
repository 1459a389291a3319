#pragma once
// The account panel: sign-in for a signed-out user; for a signed-in one the shop line, choosing
// or creating a shop, and signing out. It follows the sign-in holder and keeps no session copy.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrava {

class BookGeneration;
class ShopCubit;
class ShopList;

class AccountSection : public QWidget {
  Q_OBJECT
 public:
  explicit AccountSection(BookGeneration& gen, QWidget* parent = nullptr);
  ~AccountSection() override;

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  QCoro::Task<> signIn();
  QCoro::Task<> createShop();
  QCoro::Task<> select(QString shopId);
  QCoro::Task<> signOut();

  BookGeneration& gen_;
  // Made for one signed-in user; another user gets a new one.
  std::shared_ptr<ShopCubit> cubit_;
  QString cubitUser_;
  QString listKey_;  // what the shown shop list was built from
  QLabel* title_;
  QLabel* hint_;
  QPushButton* signIn_;
  QWidget* signedIn_;
  QLabel* signedInAs_;
  QLabel* shopLine_;
  QVBoxLayout* listSlot_;
  QPointer<ShopList> list_;
  QPushButton* create_;
  QLabel* error_;
  QPushButton* signOut_;
};

}  // namespace kestrava
