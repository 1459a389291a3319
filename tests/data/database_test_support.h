#pragma once
// Helpers for database tests: wait for a task on the event loop and get its value or its
// exception, and read a file's bytes.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "data/app_database.h"
#include "data/sqlite.h"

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

inline QByteArray fileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

inline int64_t asInt(const SqlValue& v) { return std::get<int64_t>(v); }
inline std::string asText(const SqlValue& v) { return std::get<std::string>(v); }
inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }

// One value from the book.
inline SqlValue scalar(AppDatabase& db, const std::string& sql, std::vector<SqlValue> args = {}) {
  return wait(db.run([sql, args](Connection& c) { return c.selectValue(sql, args); }));
}

// Waits until every job sent before has answered: answers arrive in the order the jobs were sent.
inline void barrier(AppDatabase& db) { scalar(db, "SELECT 1"); }

}  // namespace kestrava::test
