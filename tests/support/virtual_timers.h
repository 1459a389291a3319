#pragma once
// A virtual clock for the holders' timers: no time passes until a test moves it on, so a test
// about a delay or a period decides when it has passed, and everything else may take as long as
// the machine needs.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "logic/holder_timers.h"

namespace kestrava::test {

class VirtualTimers : public HolderTimers {
 public:
  std::unique_ptr<HolderTimer> make(std::chrono::milliseconds interval, Repeat repeat,
                                    std::function<void()> fire) override {
    auto slot = std::make_shared<Slot>(Slot{interval, repeat, std::move(fire), std::nullopt});
    state_->timers.push_back(slot);
    return std::make_unique<Timer>(state_, slot);
  }

  // The intervals of the timers running now, in the order they were made.
  std::vector<std::chrono::milliseconds> running() const {
    std::vector<std::chrono::milliseconds> out;
    for (const auto& w : state_->timers)
      if (auto s = w.lock(); s && s->at) out.push_back(s->interval);
    return out;
  }
  bool running(std::chrono::milliseconds interval) const {
    const auto all = running();
    return std::find(all.begin(), all.end(), interval) != all.end();
  }

  // Moves time on by `by`; every timer that comes due meanwhile fires at its time, earliest
  // first, as often as it comes due.
  void advance(std::chrono::milliseconds by) {
    const std::chrono::milliseconds until = state_->now + by;
    for (;;) {
      std::shared_ptr<Slot> due;
      for (const auto& w : state_->timers) {
        auto s = w.lock();
        if (s && s->at && *s->at <= until && (!due || *s->at < *due->at)) due = s;
      }
      if (!due) break;
      state_->now = *due->at;
      if (due->repeat == Repeat::always) {
        due->at = state_->now + std::max(due->interval, std::chrono::milliseconds(1));
      } else {
        due->at.reset();
      }
      // Firing may start, stop or destroy timers, this one included: keep its function alive.
      const std::function<void()> fire = due->fire;
      fire();
    }
    state_->now = until;
    std::erase_if(state_->timers, [](const std::weak_ptr<Slot>& w) { return w.expired(); });
  }

 private:
  struct Slot {
    std::chrono::milliseconds interval;
    Repeat repeat;
    std::function<void()> fire;
    std::optional<std::chrono::milliseconds> at;  // when it fires next; none while stopped
  };
  struct State {
    std::chrono::milliseconds now{0};
    std::vector<std::weak_ptr<Slot>> timers;
  };
  class Timer : public HolderTimer {
   public:
    Timer(std::shared_ptr<State> state, std::shared_ptr<Slot> slot)
        : state_(std::move(state)), slot_(std::move(slot)) {}
    void start() override { slot_->at = state_->now + slot_->interval; }
    void stop() override { slot_->at.reset(); }
    bool isActive() const override { return slot_->at.has_value(); }

   private:
    std::shared_ptr<State> state_;
    std::shared_ptr<Slot> slot_;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kestrava::test
