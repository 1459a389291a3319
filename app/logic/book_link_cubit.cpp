/*
 * Decides whether the local book belongs to the session's shop, and swaps it for the shop's book
 * when the user agrees. Session changes arrive through onSession, which switches the link off or
 * starts runCheck; check starts the same run by hand. A run that finds a different book ends in
 * needsReplace, from where notNow records the refusal and replace does the backup, the offer and
 * the emptying. Since these steps wait, each takes a number from generation_ and publishes its
 * result only while that number is still the newest.
 */
#include "logic/book_link_cubit.h"

#include <QPointer>

#include "data/remote/api_exception.h"
#include "data/repositories/auth_repository.h"
#include "data/repositories/book_link_repository.h"
#include "logic/logging.h"

namespace kestrava {

namespace {
BookLinkState linkState(LinkStatus status, std::optional<QString> shop, std::optional<QString> error = std::nullopt,
                        bool declined = false, bool busy = false) {
  return BookLinkState{status, std::move(shop), std::move(error), declined, busy};
}
}  // namespace

BookLinkCubit::BookLinkCubit(std::shared_ptr<BookLinkRepository> repository, AuthRepository* auth)
    : StateHolder(BookLinkState{}), repository_(std::move(repository)), auth_(auth) {
  if (!repository_ || !auth_) return;
  // Connected before the restore starts, so a session change during the restore is not missed.
  sessionConnection_ =
      connect(auth_, &AuthRepository::changed, this, [this](const MaybeSession& session) { onSession(session); });
  restoreThenLook();
}

BookLinkCubit::~BookLinkCubit() { QObject::disconnect(sessionConnection_); }

QCoro::Task<> BookLinkCubit::restoreThenLook() {
  QPointer<BookLinkCubit> self(this);
  AuthRepository* auth = auth_;
  try {
    auto restore = auth->restore();
    const MaybeSession session = co_await std::move(restore);
    if (!self) co_return;
    // If the changed signal already started a check for this shop, onSession finds the same shop
    // in the state and does not start a second one.
    onSession(session);
  } catch (...) {
    // A secret store that cannot be read signs nobody in; the link stays off.
  }
}

void BookLinkCubit::onSession(const std::optional<Session>& session) {
  if (isClosed()) return;
  const std::optional<QString> shop = session ? session->shopId : std::nullopt;
  if (!shop) {
    // Voids a check still under way, whose late answer would otherwise bring the link back after
    // sign-out.
    ++generation_;
    publish(BookLinkState{});
    return;
  }
  // A change that keeps the shop (a token refresh, a new shop list) leaves a checked link alone
  // and retries a waiting one.
  if (state().shopId != shop || state().status == LinkStatus::waiting) runCheck(*shop);
}

QCoro::Task<> BookLinkCubit::runCheck(QString shopId) {
  QPointer<BookLinkCubit> self(this);
  // Example: the check for one shop takes 1, then a switch to another shop raises the counter to
  // 2. The first answer finds 1 against 2 and is dropped.
  const int mine = ++generation_;
  // A handle of the run's own keeps the repository alive if the holder is deleted during the wait.
  std::shared_ptr<BookLinkRepository> repository = repository_;
  publish(linkState(LinkStatus::checking, shopId));
  BookLinkState next;
  try {
    auto link =
        repository->link(shopId, [self, mine] { return self && !self->isClosed() && self->generation_ == mine; });
    const LinkAction action = co_await std::move(link);
    next = linkState(action == LinkAction::replace ? LinkStatus::needsReplace : LinkStatus::linked, shopId);
  } catch (const ApiException& e) {
    next = linkState(LinkStatus::waiting, shopId, e.code());
  } catch (const std::exception& e) {
    // The book could not be read or written: say so and offer "Try again" instead of checking
    // for ever.
    qCWarning(lcLogic) << "shop link: the book could not be checked:" << e.what();
    next = linkState(LinkStatus::waiting, shopId, QStringLiteral("device_error"));
  } catch (...) {
    next = linkState(LinkStatus::waiting, shopId, QStringLiteral("device_error"));
  }
  // self is tested first because the other two tests read members through this, which may be gone
  // after the wait.
  if (!self || isClosed() || generation_ != mine) co_return;
  publish(next);
}

QCoro::Task<> BookLinkCubit::check() {
  if (isClosed() || !auth_ || !repository_) co_return;
  const MaybeSession& session = auth_->session();
  if (!session || !session->shopId) co_return;
  // The shop id is passed by value, so the run keeps its own copy even if the session changes
  // meanwhile.
  auto run = runCheck(*session->shopId);
  co_await std::move(run);
}

void BookLinkCubit::notNow() {
  if (isClosed() || state().status != LinkStatus::needsReplace) return;
  publish(linkState(LinkStatus::needsReplace, state().shopId, std::nullopt, true, false));
}

QCoro::Task<bool> BookLinkCubit::replace(std::function<QCoro::Task<bool>(QString)> share) {
  const BookLinkState start = state();
  // The busy flag, published below before the first wait, turns away a second call while one is
  // running.
  if (isClosed() || !repository_ || start.status != LinkStatus::needsReplace || !start.shopId || start.busy)
    co_return false;
  QPointer<BookLinkCubit> self(this);
  // Also voids the result of any earlier step still waiting.
  const int mine = ++generation_;
  const QString shop = *start.shopId;
  std::shared_ptr<BookLinkRepository> repository = repository_;
  publish(linkState(LinkStatus::needsReplace, shop, std::nullopt, start.declined, true));
  auto current = [&] { return self && !self->isClosed() && self->generation_ == mine; };
  try {
    auto save = repository->saveBackup();
    const QString file = co_await std::move(save);
    auto offer = share(file);
    const bool kept = co_await std::move(offer);
    if (!kept) {
      // A backup that was not kept counts as declining: the book stays untouched and the question
      // remains open in the state.
      if (current()) publish(linkState(LinkStatus::needsReplace, shop, std::nullopt, true, false));
      co_return false;
    }
    auto empty = repository->replace(shop);
    co_await std::move(empty);
  } catch (const std::exception& e) {
    qCWarning(lcLogic) << "shop link: the book was not replaced:" << e.what();
    if (current()) publish(linkState(LinkStatus::needsReplace, shop, QStringLiteral("replace_failed"), true, false));
    co_return false;
  } catch (...) {
    if (current()) publish(linkState(LinkStatus::needsReplace, shop, QStringLiteral("replace_failed"), true, false));
    co_return false;
  }
  // The book is already emptied here, so the answer is true even when a newer step or a closed
  // holder stops the publishing.
  if (current()) publish(linkState(LinkStatus::linked, shop));
  co_return true;
}

void BookLinkCubit::close() {
  QObject::disconnect(sessionConnection_);
  StateHolderBase::close();
}

}  // namespace kestrava
