#include "base/parallel_parts.h"

#include <algorithm>
#include <memory>
#include <thread>
#if defined(__linux__)
#include <sched.h>
#endif

#include "base/part_pool.h"

namespace kestrava {

size_t maxParts() {
  static const size_t n = std::clamp<size_t>(std::thread::hardware_concurrency(), 4, 8);
  return n;
}

// Threads that work a walk at most, its caller included: one less than the machine has, so a
// walk never starts more threads than there are cores and the interface thread keeps a core of
// its own while the holder's worker runs one (program_bench on 8 cores: the interface's longest
// stall around a save 6-16 ms over 50 saves, median 2 ms). A walk the interface thread runs itself
// keeps the same
// bound, cores − 2 helpers beside it, which leaves a core to the worker and the rest of the
// machine. On one or two cores, or when the count is unknown, the caller runs every part.
// The machine's count overstates what a program held to some cores (taskset, a container's cpuset)
// may use: the process's affinity mask says, where there is one.
size_t usableCores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}
size_t walkThreads() {
  static const size_t n = [] {
    const size_t cores = usableCores();
    return std::clamp<size_t>(cores > 1 ? cores - 1 : 1, 1, maxParts());
  }();
  return n;
}

namespace parallel_parts_detail {

PartPool& PartPool::shared() {
  static PartPool* pool = new PartPool(walkThreads() - 1);  // lives as long as the process
  return *pool;
}

void runOnPool(size_t parts, std::function<void(size_t)> run) {
  auto job = std::make_shared<PartPool::Job>();
  job->parts = parts;
  job->run = std::move(run);
  PartPool::shared().run(job);
}

}  // namespace parallel_parts_detail

}  // namespace kestrava
