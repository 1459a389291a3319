#pragma once
// The form that creates a shop for the signed-in trader.
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/account/account_form.h"
#include "ui/account/sheet_buttons.h"

class QLabel;
class QLineEdit;

namespace kestrava {

class BookGeneration;
class ShopCubit;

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

}  // namespace kestrava
