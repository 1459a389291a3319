#pragma once
// Whether this device's book is linked to the selected shop's book: decided again whenever the
// session's shop changes, and the replacement of the book by the shop's after a backup copy.
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/models/session.h"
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
  // Without a repository or an auth repository (no server objects) the link stays off.
  BookLinkCubit(std::shared_ptr<BookLinkRepository> repository = nullptr, AuthRepository* auth = nullptr);
  ~BookLinkCubit() override;

  // Decides again for the session's shop ("Try again").
  QCoro::Task<> check();
  // The user declined replacing the local book.
  void notNow();
  // Saves the backup copy, offers it through `share` and, when that answers true, empties the
  // book for the shop. True when the book was emptied. Never throws.
  QCoro::Task<bool> replace(std::function<QCoro::Task<bool>(QString backupFile)> share);

  void close() override;

 private:
  void onSession(const std::optional<Session>& session);
  QCoro::Task<> runCheck(QString shopId);
  QCoro::Task<> restoreThenLook();

  std::shared_ptr<BookLinkRepository> repository_;
  AuthRepository* auth_;
  QMetaObject::Connection sessionConnection_;
  // Raised by every step whose result voids the results of earlier ones.
  int generation_ = 0;
};

}  // namespace kestrava
