#pragma once
// The shop side of the account panel: the shop list, the role label, the create-shop and the
// change-shop sheets.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/models/session.h"
#include "ui/account/account_form.h"

class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

namespace kestrava {

class AppLocalizations;
class BookGeneration;
class ShopCubit;
class Spinner;

// The row that ends the create-shop and invite forms: "Cancel" closes the sheet unanswered, the
// filled submit button shows a small spinner in place of its label while busy.
struct SheetButtons {
  QPushButton* cancel;
  QPushButton* submit;
  QWidget* busy;
  SheetButtons(QWidget* form, const QString& cancelKey, const QString& submitKey);
  QLayout* row() const { return row_; }
  void refresh(const AppLocalizations& t, bool busy, const QString& submitLabel);

 private:
  QLayout* row_;
};

// "owner" is the owner label, every other role the staff label.
QString roleName(const AppLocalizations& t, const QString& role);

// One row per shop, "shop" + id; the selected shop's row does nothing. Rows are enabled while the
// holder is not busy.
class ShopList : public QWidget {
  Q_OBJECT
 public:
  ShopList(std::vector<ShopChoice> shops, std::optional<QString> selected, ShopCubit& cubit,
           std::function<void(const ShopChoice&)> pick, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  std::vector<ShopChoice> shops_;
  std::optional<QString> selected_;
  QPointer<ShopCubit> cubit_;
  std::vector<QPushButton*> rows_;
};

// The sheet that switches this device to another of the session's shops, after a confirmation.
class ChangeShopSheet : public QWidget {
  Q_OBJECT
 public:
  ChangeShopSheet(std::shared_ptr<ShopCubit> cubit, Session session, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void refresh();
  QCoro::Task<> pick(ShopChoice shop);

  std::shared_ptr<ShopCubit> cubit_;
  Session session_;
  bool asking_ = false;
  QLabel* heading_;
  QLabel* error_;
};

// localError_: "invalid_shop" or "device_error".
class CreateShopForm : public AccountForm {
  Q_OBJECT
 public:
  // Keeps the holder alive for as long as a creation it started runs.
  CreateShopForm(BookGeneration& gen, std::shared_ptr<ShopCubit> cubit, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void refresh() override;
  QCoro::Task<> submit();

  BookGeneration& gen_;
  std::shared_ptr<ShopCubit> cubit_;
  bool startedEmpty_ = false;
  QLabel* heading_;
  QLabel* nameLabel_;
  QLineEdit* name_;
  QLabel* nameError_;
  QLabel* placeLabel_;
  QLineEdit* place_;
  QLabel* error_;
  std::optional<SheetButtons> buttons_;
};

// True when a shop was created.
QCoro::Task<bool> showCreateShop(QWidget* context, BookGeneration& gen, std::shared_ptr<ShopCubit> cubit);
QCoro::Task<> showChangeShop(QWidget* context, std::shared_ptr<ShopCubit> cubit, Session session);

}  // namespace kestrava
