#pragma once
// A real temporary book with a ledger holder on it, and helpers to await tasks on the event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "data/app_database.h"
#include "logic/ledger_cubit.h"

namespace kestrava::test {

template <typename T>
struct Outcome {
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;
};

template <typename T>
QCoro::Task<Outcome<T>> captureTask(QCoro::Task<T> task) {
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

// Runs the event loop until the task is done; rethrows its failure.
template <typename T>
T await(QCoro::Task<T> task) {
  auto out = QCoro::waitFor(captureTask(std::move(task)));
  if (out.error) std::rethrow_exception(out.error);
  if constexpr (!std::is_void_v<T>) return std::move(*out.value);
}

inline SqlValue scalar(AppDatabase& db, std::string sql, std::vector<SqlValue> args = {}) {
  return await(db.run([sql, args](Connection& c) { return c.selectValue(sql, args); }));
}
inline int64_t count(AppDatabase& db, std::string sql, std::vector<SqlValue> args = {}) {
  return std::get<int64_t>(scalar(db, std::move(sql), std::move(args)));
}

class LedgerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db = std::make_unique<AppDatabase>(dir.path() + QStringLiteral("/book.sqlite"));
    ledger = std::make_unique<LedgerCubit>(*db);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ledger->state().loaded(); }, 10000));
  }
  void TearDown() override {
    if (ledger) ledger->close();
    ledger.reset();
    if (db) await(db->close());
    db.reset();
  }

  // Waits until the published state passes `pred`.
  bool settle(const std::function<bool(const LedgerState&)>& pred, int ms = 5000) {
    return QTest::qWaitFor([&] { return pred(ledger->state()); }, ms);
  }
  // Lets every queued re-read finish.
  void drain() {
    scalar(*db, "SELECT 1");
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

  std::string itemId(int i) const { return ledger->state().items().at(static_cast<size_t>(i)).id; }

  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<LedgerCubit> ledger;
};

}  // namespace kestrava::test
