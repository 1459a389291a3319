#pragma once
// Book files of earlier versions made from the fixture scripts, and a description of a file's
// schema by meaning (columns, types, defaults, keys, references, trigger and index SQL).
#include <QDir>
#include <QFile>
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "data/migration.h"
#include "data/sqlite.h"

namespace kestrava::test {

inline std::string fixtureScript(const QString& name) {
  QFile f(QString(KESTRAVA_FIXTURES) + "/" + name + ".sql");
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}
inline std::string fixtureScript(int version) { return fixtureScript("book_v" + QString::number(version)); }

// Runs the fixture script `name` at `path`, then the extra SQL, and stores `version`.
inline void runFixture(const QString& path, const QString& name, int version, const std::string& extraSql) {
  auto c = Connection::open(path.toStdString());
  const std::string script = fixtureScript(name);
  if (script.empty()) throw std::runtime_error("missing fixture " + name.toStdString());
  char* err = nullptr;
  const std::string all = script + "\n" + extraSql + "\nPRAGMA user_version = " + std::to_string(version) + ";";
  if (sqlite3_exec(c->handle(), all.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string message = err ? err : "fixture failed";
    sqlite3_free(err);
    throw std::runtime_error(message);
  }
}

// Writes the book of `version` at `path` from its fixture script, with extra SQL run after it.
inline void makeBookFile(const QString& path, int version, const std::string& extraSql = {}) {
  runFixture(path, "book_v" + QString::number(version), version, extraSql);
}

// The version a build after this one writes, and a book of it at `path`.
inline constexpr int kNewerBookVersion = kBookSchemaVersion + 1;
inline void makeNewerBookFile(const QString& path, const std::string& extraSql = {}) {
  runFixture(path, QStringLiteral("book_newer"), kNewerBookVersion, extraSql);
}

inline std::unique_ptr<Connection> openFile(const QString& path) {
  return Connection::open(path.toStdString(), SQLITE_OPEN_READWRITE);
}

struct ColumnMeaning {
  std::string type;
  bool notNull;
  std::string defaultValue;
  int pk;
  friend bool operator==(const ColumnMeaning&, const ColumnMeaning&) = default;
};

struct TableMeaning {
  std::map<std::string, ColumnMeaning> columns;
  std::set<std::tuple<std::string, std::string, std::string>> references;  // from, table, to
  bool hasCheck = false;
  friend bool operator==(const TableMeaning&, const TableMeaning&) = default;
};

struct SchemaMeaning {
  std::map<std::string, TableMeaning> tables;
  std::map<std::string, std::string> triggers;  // name -> SQL
  std::map<std::string, std::string> indexes;   // name -> SQL
  friend bool operator==(const SchemaMeaning&, const SchemaMeaning&) = default;
};

inline std::string textOr(const SqlValue& v, std::string fallback = {}) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
  return fallback;
}

inline SchemaMeaning schemaMeaning(Connection& c) {
  SchemaMeaning out;
  for (const ResultRow& row :
       c.select("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name")) {
    const std::string type = textOr(row.at("type"));
    const std::string name = textOr(row.at("name"));
    const std::string sql = textOr(row.at("sql"));
    if (type == "trigger") {
      out.triggers[name] = sql;
    } else if (type == "index" && !sql.empty()) {
      out.indexes[name] = sql;
    } else if (type == "table") {
      TableMeaning t;
      t.hasCheck = sql.find("CHECK") != std::string::npos;
      for (const ResultRow& col : c.select("SELECT * FROM pragma_table_info(?)", {name})) {
        t.columns[textOr(col.at("name"))] =
            ColumnMeaning{textOr(col.at("type")), std::get<int64_t>(col.at("notnull")) != 0,
                          textOr(col.at("dflt_value"), "<none>"), static_cast<int>(std::get<int64_t>(col.at("pk")))};
      }
      for (const ResultRow& fk : c.select("SELECT * FROM pragma_foreign_key_list(?)", {name})) {
        t.references.insert({textOr(fk.at("from")), textOr(fk.at("table")), textOr(fk.at("to"))});
      }
      out.tables[name] = t;
    }
  }
  return out;
}

// Column names of `table` in their physical order.
inline std::vector<std::string> columnOrder(Connection& c, const std::string& table) {
  std::vector<std::string> out;
  for (const ResultRow& col : c.select("SELECT name FROM pragma_table_info(?)", {table})) {
    out.push_back(textOr(col.at("name")));
  }
  return out;
}

}  // namespace kestrava::test
