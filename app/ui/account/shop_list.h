#pragma once
// The session's shops, one row each.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "data/models/session.h"

class QPushButton;

namespace kestrava {

class ShopCubit;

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

}  // namespace kestrava
