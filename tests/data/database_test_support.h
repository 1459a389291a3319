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
#include "support/await_task.h"

namespace kestrava::test {

inline QByteArray fileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// The column names of a row's map, in its order.
inline std::vector<std::string> keys(const ColumnMap& m) {
  std::vector<std::string> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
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
