#pragma once
// The account panel's shop holder: reload the list, create or select a shop.
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "logic/state_holder.h"

namespace kestrava {

class ShopRepository;

struct ShopState {
  bool busy = false;             // a create or select is running
  std::optional<QString> error;  // code of the last failure
  bool operator==(const ShopState&) const = default;
};

class ShopCubit : public StateHolder<ShopState> {
  Q_OBJECT
 public:
  explicit ShopCubit(ShopRepository& repository, QObject* parent = nullptr)
      : StateHolder(ShopState{}, parent), repository_(repository) {}

  // A failed reload is silent: the session's list stays.
  QCoro::Task<> load();
  // True when done; a server failure lands in the state's error. Any other failure is rethrown
  // after the state shows "device_error", so the panel never stays busy.
  QCoro::Task<bool> select(QString shopId);
  QCoro::Task<bool> create(QString name, QString place);

 private:
  template <class Op>
  QCoro::Task<bool> run(Op op);

  ShopRepository& repository_;
};

}  // namespace kestrava
