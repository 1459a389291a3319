#pragma once
// Waits for a task on the event loop and gives its value, or rethrows its exception.
// (QCoro::waitFor alone never returns when the task throws.)
#include <QCoreApplication>

#include <exception>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace kestrava::test {

template <typename T>
struct Outcome {
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;
};

template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
  Outcome<T> out;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out.value = true;
    } else {
      out.value = co_await std::move(task);
    }
  } catch (...) {
    out.error = std::current_exception();
  }
  co_return out;
}

// Runs the event loop until `task` is done; rethrows its exception.
template <typename T>
T wait(QCoro::Task<T> task) {
  auto out = QCoro::waitFor(capture(std::move(task)));
  if (out.error) std::rethrow_exception(out.error);
  if constexpr (!std::is_void_v<T>) return std::move(*out.value);
}

}  // namespace kestrava::test
