#include "logic/book_link_cubit.h"

namespace kestrava {

BookLinkCubit::BookLinkCubit(BookLinkRepository* repository, AuthRepository* auth)
    : StateHolder(BookLinkState{}), repository_(repository), auth_(auth) {}

QCoro::Task<> BookLinkCubit::check() { co_return; }

void BookLinkCubit::notNow() {
  if (isClosed() || state().status != LinkStatus::needsReplace) return;
  publish(BookLinkState{LinkStatus::needsReplace, state().shopId, std::nullopt, true, false});
}

QCoro::Task<bool> BookLinkCubit::replace(std::function<QCoro::Task<bool>(QString)>) { co_return false; }

}  // namespace kestrava
