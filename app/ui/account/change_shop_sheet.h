#pragma once
// The sheet that switches this device to another of the session's shops.
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

#include "data/models/session.h"

class QLabel;

namespace kestrava {

class ShopCubit;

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

QCoro::Task<> showChangeShop(QWidget* context, std::shared_ptr<ShopCubit> cubit, Session session);

}  // namespace kestrava
