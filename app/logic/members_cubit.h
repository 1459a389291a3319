#pragma once
// The members sheet's holder: the selected shop's members, invite and remove.
#include <QString>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/remote/shop_api.h"
#include "logic/state_holder.h"

namespace kestrava {

class ShopRepository;

struct MembersState {
  std::optional<std::vector<Member>> members;  // none until a load succeeds
  bool busy = false;                           // a load, invite or remove is running
  std::optional<QString> error;                // code of the last failure
  bool operator==(const MembersState&) const = default;

  // Keeps the list; every copy without an error clears the previous one.
  MembersState copyWith(bool busy, std::optional<QString> error = std::nullopt) const {
    return MembersState{members, busy, std::move(error)};
  }
};

class MembersCubit : public StateHolder<MembersState> {
  Q_OBJECT
 public:
  explicit MembersCubit(ShopRepository& repository, QObject* parent = nullptr)
      : StateHolder(MembersState{}, parent), repository_(repository) {}

  // A failure keeps the previous list (or none) on show with the error. Failures that are not the
  // server's show as "device_error" and are rethrown, so the sheet never stays busy.
  QCoro::Task<> load();
  // True when the server took it, also when the reload afterwards failed.
  QCoro::Task<bool> invite(QString phone, QString role);
  QCoro::Task<bool> remove(Member member);

 private:
  template <class Op>
  QCoro::Task<bool> change(Op op);

  ShopRepository& repository_;
};

}  // namespace kestrava
