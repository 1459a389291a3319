#pragma once
// The watchers of one database object: table watchers and watched queries by subscription id.
// Touched on the UI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/app_database.h"

namespace kestrava {

struct DatabaseSubscription::Registry {
  struct Watch {
    std::set<std::string> tables;
    std::function<void(const std::set<std::string>&)> onTables;  // table watchers
    bool isQuery = false;
    std::string sql;
    std::vector<SqlValue> args;
    std::function<void(const AppDatabase::QueryResult&)> onRows;  // watched queries
  };
  std::map<uint64_t, std::shared_ptr<Watch>> watches;
  uint64_t nextId = 1;
};

}  // namespace kestrava
