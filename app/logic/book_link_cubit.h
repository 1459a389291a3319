#pragma once
// Whether this device's book is linked to the selected shop's book.
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "logic/state_holder.h"

namespace kestrava {

class BookLinkRepository;
class AuthRepository;

enum class LinkStatus { off, checking, waiting, needsReplace, linked };

struct BookLinkState {
  LinkStatus status = LinkStatus::off;
  std::optional<QString> shopId;
  std::optional<QString> error;
  bool declined = false;
  bool busy = false;
  bool operator==(const BookLinkState&) const = default;
};

class BookLinkCubit : public StateHolder<BookLinkState> {
  Q_OBJECT
 public:
  BookLinkCubit(BookLinkRepository* repository = nullptr, AuthRepository* auth = nullptr);

  // Not built yet: there is no shop server client, so this completes at once and the link
  // stays off.
  QCoro::Task<> check();
  // The user declined replacing the local book.
  void notNow();
  // Not built yet: without a shop server client nothing can be replaced, so this answers false
  // at once, writes nothing and never calls `share`.
  QCoro::Task<bool> replace(std::function<QCoro::Task<bool>(QString backupFile)> share);

 private:
  BookLinkRepository* repository_;
  AuthRepository* auth_;
};

}  // namespace kestrava
