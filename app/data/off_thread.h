#pragma once
// Work too long for the thread that awaits it (copying or checking a book file, drawing a
// statement, making a list) run on a thread of Qt's global pool; its answer, or what it threw,
// is taken back on the awaiting thread.
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace kestrava {

namespace off_thread_detail {

template <typename T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
};
template <>
struct Outcome<void> {
  std::exception_ptr error;
};

}  // namespace off_thread_detail

// Starts `work` on a pool thread at the call and answers what it returns; an exception it throws
// is rethrown, as itself, to the awaiting side (QtConcurrent alone would hand back a
// QUnhandledException). The work and what it holds are destroyed on the pool thread; a task let
// go of before the work ends lets it run to its end and drops the answer.
template <typename F, typename T = std::invoke_result_t<F&>>
QCoro::Task<T> offThread(F work) {
  using Outcome = off_thread_detail::Outcome<T>;
  auto body = [work = std::move(work)]() mutable -> std::shared_ptr<Outcome> {
    auto out = std::make_shared<Outcome>();
    try {
      if constexpr (std::is_void_v<T>) {
        work();
      } else {
        out->value.emplace(work());
      }
    } catch (...) {
      out->error = std::current_exception();
    }
    return out;
  };
  QFuture<std::shared_ptr<Outcome>> future = QtConcurrent::run(std::move(body));
  std::shared_ptr<Outcome> out = co_await future;
  if (out->error) std::rethrow_exception(out->error);
  if constexpr (std::is_void_v<T>) {
    co_return;
  } else {
    co_return std::move(*out->value);
  }
}

}  // namespace kestrava
