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
#include "support/await_task.h"
#include "support/wait_for.h"

namespace kestrava::test {

// The logic tests' name for waiting on a task.
template <typename T>
T await(QCoro::Task<T> task) {
  return wait(std::move(task));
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
    ASSERT_TRUE(waitFor([&] { return ledger->state().loaded(); }));
  }
  void TearDown() override {
    if (ledger) ledger->close();
    ledger.reset();
    if (db) await(db->close());
    db.reset();
  }

  // Waits until the published state passes `pred`.
  bool settle(const std::function<bool(const LedgerState&)>& pred) {
    return waitFor([&] { return pred(ledger->state()); });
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
