#pragma once
// Where a holder's timers run: on the event loop, unless a test brings a clock of its own and
// moves it on itself, so that a test about a delay decides when the delay has passed and no
// result depends on how fast the machine is.
#include <chrono>
#include <functional>
#include <memory>

namespace kestrava {

class HolderTimer {
 public:
  virtual ~HolderTimer() = default;
  // Starts from now; a running timer starts over.
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

class HolderTimers {
 public:
  enum class Repeat { once, always };
  virtual ~HolderTimers() = default;
  // A stopped timer: once started, `fire` runs each time `interval` has passed (after the first
  // time only with Repeat::always), until it is stopped or destroyed.
  virtual std::unique_ptr<HolderTimer> make(std::chrono::milliseconds interval, Repeat repeat,
                                            std::function<void()> fire) = 0;
};

// The event loop's timers.
std::shared_ptr<HolderTimers> eventLoopTimers();

}  // namespace kestrava
