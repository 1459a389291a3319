#pragma once
// The account panel: sign-in for a signed-out user; for a signed-in one the shop line, choosing
// or creating a shop, the book-link and sync lines, members, changing the shop, signing out and
// deleting the account. It follows the sign-in holder and keeps no session copy.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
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

  // The book-link and sync lines, made by their own part of the program and handed in here; the
  // section takes them over and shows them under the shop line while a shop is selected. Until
  // they are given, nothing stands in their place. Either may be null; a second call replaces
  // the lines given before.
  void setSyncLines(QWidget* bookLink, QWidget* sync);

  // The panel's shop holder, or null while nobody is signed in.
  ShopCubit* shopCubit() const { return cubit_.get(); }

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  QCoro::Task<> signIn();
  QCoro::Task<> createShop();
  QCoro::Task<> select(QString shopId);
  QCoro::Task<> members();
  QCoro::Task<> changeShop();
  QCoro::Task<> signOut();
  QCoro::Task<> deleteAccount();

  BookGeneration& gen_;
  // Made for one signed-in user; another user gets a new one.
  std::shared_ptr<ShopCubit> cubit_;
  QString cubitUser_;
  QString listKey_;  // what the shown shop list was built from
  bool signingOut_ = false;
  QLabel* title_;
  QLabel* hint_;
  QPushButton* signIn_;
  QWidget* signedIn_;
  QLabel* signedInAs_;
  QLabel* shopLine_;
  QVBoxLayout* listSlot_;
  QPointer<ShopList> list_;
  QPushButton* create_;
  QWidget* lines_;
  QVBoxLayout* linesLayout_;
  QWidget* shopActions_;
  QPushButton* members_;
  QPushButton* changeShop_;
  QLabel* error_;
  QPushButton* signOut_;
  QPushButton* delete_;
};

}  // namespace kestrava
