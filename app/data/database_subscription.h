#pragma once
// A watcher's hold on the open book (AppDatabase::Subscription): it ends when cancelled or
// destroyed. Its own header so that holders and screens can keep one without the database object.
#include <cstdint>
#include <memory>
#include <utility>

namespace kestrava {

class AppDatabase;

class DatabaseSubscription {
 public:
  DatabaseSubscription() = default;
  DatabaseSubscription(DatabaseSubscription&& o) noexcept;
  DatabaseSubscription& operator=(DatabaseSubscription&& o) noexcept;
  ~DatabaseSubscription();
  void cancel();
  bool active() const;

 private:
  friend class AppDatabase;
  struct Registry;
  DatabaseSubscription(std::weak_ptr<Registry> registry, uint64_t id) : registry_(std::move(registry)), id_(id) {}
  std::weak_ptr<Registry> registry_;
  uint64_t id_ = 0;
};

}  // namespace kestrava
