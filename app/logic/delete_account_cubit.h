#pragma once
// The steps of the account deletion dialog: explain, send a code to the signed-in phone, take it
// back and ask the server to delete the account.
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

#include "logic/state_holder.h"

namespace kestrava {

class AuthRepository;

enum class DeleteStep { info, code, done };

struct DeleteAccountState {
  DeleteStep step = DeleteStep::info;
  bool busy = false;
  std::optional<QString> error;  // code of the last failure
  QStringList lastOwnerShops;    // from the last "last_owner" refusal
  bool operator==(const DeleteAccountState&) const = default;
};

class DeleteAccountCubit : public StateHolder<DeleteAccountState> {
  Q_OBJECT
 public:
  explicit DeleteAccountCubit(AuthRepository& repository, QObject* parent = nullptr)
      : StateHolder(DeleteAccountState{}, parent), repository_(repository) {}

  // The signed-in phone, nothing when nobody is signed in.
  std::optional<QString> phone() const;

  // Nothing while a request runs or nobody is signed in. A failure stays on the info step.
  QCoro::Task<> sendCode();
  // Nothing while a request runs. A code that is not six digits fails "invalid_code" unsent;
  // every failure stays on the code step, where it may be tried again. In both, a failure that is
  // not the server's shows as "device_error" and is rethrown.
  QCoro::Task<> deleteAccount(QString code);

 private:
  AuthRepository& repository_;
};

}  // namespace kestrava
