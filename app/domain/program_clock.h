#pragma once
// The program's clock behind DateTime::now(): the system's, unless a test puts one of its own in
// its place (the clock is a platform interface). Every "now" of the program reads it, so a test
// that moves it past midnight moves the whole program on with it.
#include <cstdint>
#include <functional>

namespace kestrava {

// `micros` answers microseconds since the epoch; empty: the system clock. Returns the clock set
// before. Safe to call while other threads read the clock.
std::function<int64_t()> setProgramClock(std::function<int64_t()> micros);

}  // namespace kestrava
