#pragma once
// A virtual clock for the HTTP client's time-outs: no time passes until a test moves it on, so a
// test about a time-out decides when the limit runs out, and every other call of that client
// can take as long as the machine needs.
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "data/remote/http_client.h"

namespace kestrava::test {

class VirtualHttpClock : public CallDeadlines {
 public:
  void arm(QObject* owner, CallPhase, std::chrono::milliseconds limit, std::function<void()> expire) override {
    disarm(owner);
    pending_.push_back(Pending{now_ + limit, limit, owner, std::move(expire)});
  }
  void disarm(QObject* owner) override {
    std::erase_if(pending_, [owner](const Pending& p) { return !p.owner || p.owner == owner; });
  }

  // The lengths of the limits armed now, oldest first.
  std::vector<std::chrono::milliseconds> armed() {
    drop();
    std::vector<std::chrono::milliseconds> out;
    for (const Pending& p : pending_) out.push_back(p.length);
    return out;
  }
  bool armed(std::chrono::milliseconds length) {
    const auto all = armed();
    return std::find(all.begin(), all.end(), length) != all.end();
  }

  // Moves time on by `by`; every limit that runs out meanwhile fires, one after the other.
  void advance(std::chrono::milliseconds by) {
    now_ += by;
    for (;;) {
      drop();
      auto due = std::find_if(pending_.begin(), pending_.end(), [this](const Pending& p) { return p.at <= now_; });
      if (due == pending_.end()) return;
      // Firing may arm or drop others: take it out first.
      std::function<void()> fire = std::move(due->expire);
      pending_.erase(due);
      fire();
    }
  }

 private:
  struct Pending {
    std::chrono::milliseconds at, length;
    QPointer<QObject> owner;
    std::function<void()> expire;
  };
  void drop() {
    std::erase_if(pending_, [](const Pending& p) { return !p.owner; });
  }

  std::chrono::milliseconds now_{0};
  std::vector<Pending> pending_;
};

}  // namespace kestrava::test
