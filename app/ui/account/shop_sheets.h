#pragma once
// The shop side of the account panel: the shop list, the role label and the create-shop sheet.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/models/session.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrava {

class AppLocalizations;
class BookGeneration;
class ShopCubit;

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

class CreateShopForm : public QWidget {
  Q_OBJECT
 public:
  // Keeps the holder alive for as long as a creation it started runs.
  CreateShopForm(BookGeneration& gen, std::shared_ptr<ShopCubit> cubit, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void refresh();
  QCoro::Task<> submit();

  BookGeneration& gen_;
  std::shared_ptr<ShopCubit> cubit_;
  std::optional<QString> localError_;  // set: the invalid-name text
  bool startedEmpty_ = false;
  bool submitting_ = false;
  QLabel* heading_;
  QLabel* nameLabel_;
  QLineEdit* name_;
  QLabel* nameError_;
  QLabel* placeLabel_;
  QLineEdit* place_;
  QLabel* error_;
  QPushButton* cancel_;
  QPushButton* submit_;
  QWidget* busy_;
};

// True when a shop was created.
QCoro::Task<bool> showCreateShop(QWidget* context, BookGeneration& gen, std::shared_ptr<ShopCubit> cubit);

}  // namespace kestrava
