// Our id table and walk pool beside the Debian 12 libraries that do the same jobs, on the sizes a
// five-year book makes: abseil's flat_hash_map and tsl::robin_map for IdSlots, TBB's parallel_for
// for runParts. A library missing from the build is left out of the table. Standard library and
// the base layer only, so the figures hold the containers alone.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/id.h"
#include "base/id_slots.h"
#include "base/parallel_parts.h"

#if defined(KESTRAVA_HAVE_ABSL)
#include <absl/container/flat_hash_map.h>
#endif
#if defined(KESTRAVA_HAVE_ROBIN_MAP)
#include <tsl/robin_map.h>
#endif
#if defined(KESTRAVA_HAVE_TBB)
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The median of `runs` timings of f, in milliseconds.
template <typename F>
double medianMs(int runs, F&& f) {
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = Clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// Uuid-shaped texts, as a book's row ids are.
std::vector<std::string> makeIds(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> ids;
  ids.reserve(n);
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < n; ++i) {
    std::string s(36, '-');
    for (size_t k = 0; k < 36; ++k)
      if (k != 8 && k != 13 && k != 18 && k != 23) s[k] = hex[rng() & 15];
    ids.push_back(std::move(s));
  }
  return ids;
}

volatile uint64_t sink;

// The hash a pooled Id carries, for the libraries' tables keyed by Id: the fairest match to
// IdSlots, which takes that hash too.
struct CarriedHash {
  size_t operator()(const kestrava::Id& id) const noexcept { return id.hash(); }
};

// Fills `map` with ids[i] -> i and looks every id up in `order`; prints the two medians.
template <typename Map, typename Key>
void libraryTable(const char* name, const std::vector<Key>& keys, const std::vector<uint32_t>& order, int runs) {
  Map map;
  const size_t n = keys.size();
  const double fill = medianMs(runs, [&] {
    map.clear();
    map.reserve(n);
    for (size_t i = 0; i < n; ++i) map.try_emplace(keys[i], static_cast<uint32_t>(i));
  });
  const double find = medianMs(runs, [&] {
    uint64_t s = 0;
    for (const uint32_t i : order) s += map.find(keys[i])->second;
    sink = s;
  });
  std::printf("  %-34s %10.1f %10.1f\n", name, fill, find);
}

void idTables(size_t n) {
  const std::vector<std::string> texts = makeIds(n, 7);
  std::vector<kestrava::Id> ids(texts.begin(), texts.end());
  std::vector<std::string_view> views;
  std::vector<uint64_t> hashes;
  for (const kestrava::Id& id : ids) {
    views.push_back(id.view());
    hashes.push_back(kestrava::IdSlots::hashOf(id));
  }
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  const int runs = 5;
  std::printf("\n%zu ids: fill, then look every id up in random order (ms, median of %d)\n", n, runs);
  std::printf("  %-34s %10s %10s\n", "table", "fill", "look-ups");

  kestrava::IdSlots slots;
  const double slotsFill = medianMs(runs, [&] {
    slots.clear();
    slots.reserve(n);
    for (size_t i = 0; i < n; ++i) slots.tryEmplace(ids[i], static_cast<uint32_t>(i));
  });
  const double slotsFind = medianMs(runs, [&] {
    uint64_t s = 0;
    for (const uint32_t i : order) s += slots.find(ids[i]);
    sink = s;
  });
  std::printf("  %-34s %10.1f %10.1f\n", "IdSlots, one thread", slotsFill, slotsFind);
  const double partsFill = medianMs(runs, [&] { sink = slots.fillFirstWins(views, hashes)[n - 1]; });
  std::printf("  %-34s %10.1f %10s\n", "IdSlots::fillFirstWins, parts", partsFill, "");

  kestrava::IdRefSlots refs;
  const double refsFill = medianMs(runs, [&] {
    refs.clear();
    refs.reserve(n);
    for (size_t i = 0; i < n; ++i) refs.tryEmplace(ids[i], static_cast<uint32_t>(i));
  });
  const double refsFind = medianMs(runs, [&] {
    uint64_t s = 0;
    for (const uint32_t i : order) s += refs.find(ids[i]);
    sink = s;
  });
  std::printf("  %-34s %10.1f %10.1f\n", "IdRefSlots, one thread", refsFill, refsFind);
  const double refsParts = medianMs(runs, [&] { sink = refs.fillFirstWins(ids)[n - 1]; });
  std::printf("  %-34s %10.1f %10s\n", "IdRefSlots::fillFirstWins, parts", refsParts, "");

#if defined(KESTRAVA_HAVE_ABSL)
  libraryTable<absl::flat_hash_map<std::string_view, uint32_t>>("absl::flat_hash_map<string_view>", views, order, runs);
  libraryTable<absl::flat_hash_map<kestrava::Id, uint32_t, CarriedHash>>("absl::flat_hash_map<Id>, Id's hash", ids,
                                                                         order, runs);
#endif
#if defined(KESTRAVA_HAVE_ROBIN_MAP)
  libraryTable<tsl::robin_map<std::string_view, uint32_t>>("tsl::robin_map<string_view>", views, order, runs);
  libraryTable<tsl::robin_map<kestrava::Id, uint32_t, CarriedHash>>("tsl::robin_map<Id>, Id's hash", ids, order, runs);
#endif
}

// A walk as the book's sums make them: each row read once, a small sum per part.
void walks(size_t rows, int runs) {
  std::vector<int64_t> paise(rows);
  std::mt19937_64 rng(11);
  for (int64_t& p : paise) p = static_cast<int64_t>(rng() % 100000);
  std::printf("\nwalk over %zu rows (ms, median of %d)\n", rows, runs);
  const double one = medianMs(runs, [&] { sink = std::accumulate(paise.begin(), paise.end(), int64_t{0}); });
  std::printf("  %-34s %10.3f\n", "one thread", one);
  // Both pools get the same parts, each summed on its own.
  const auto sumPart = [&](size_t parts, size_t p) {
    const kestrava::PartRange r = kestrava::partRange(rows, parts, p);
    int64_t s = 0;
    for (size_t i = r.begin; i < r.end; ++i) s += paise[i];
    return s;
  };
  const double ours = medianMs(runs, [&] {
    const size_t parts = kestrava::partsFor(rows);
    std::vector<int64_t> sums(parts, 0);
    kestrava::runParts(parts, [&](size_t p) { sums[p] = sumPart(parts, p); });
    sink = std::accumulate(sums.begin(), sums.end(), int64_t{0});
  });
  std::printf("  %-34s %10.3f\n", "runParts (our pool)", ours);
#if defined(KESTRAVA_HAVE_TBB)
  // TBB held to the threads our walks use, so both have the same cores.
  tbb::task_arena arena(static_cast<int>(kestrava::walkThreads()));
  const double tbbWalk = medianMs(runs, [&] {
    const size_t parts = kestrava::partsFor(rows);
    std::vector<int64_t> sums(parts, 0);
    arena.execute([&] { tbb::parallel_for(size_t{0}, parts, [&](size_t p) { sums[p] = sumPart(parts, p); }); });
    sink = std::accumulate(sums.begin(), sums.end(), int64_t{0});
  });
  std::printf("  %-34s %10.3f\n", "tbb::parallel_for, same parts", tbbWalk);
  const double tbbAuto = medianMs(runs, [&] {
    std::vector<int64_t> sums(rows / 1024 + 1, 0);
    arena.execute([&] {
      tbb::parallel_for(tbb::blocked_range<size_t>(0, rows, 1024), [&](const tbb::blocked_range<size_t>& r) {
        int64_t s = 0;
        for (size_t i = r.begin(); i < r.end(); ++i) s += paise[i];
        sums[r.begin() / 1024] += s;
      });
    });
    sink = std::accumulate(sums.begin(), sums.end(), int64_t{0});
  });
  std::printf("  %-34s %10.3f\n", "tbb::parallel_for, its own split", tbbAuto);
#endif
}

}  // namespace

int main() {
  std::printf("containers_bench: %zu usable cores, walks on %zu threads\n", kestrava::usableCores(),
              kestrava::walkThreads());
#if !defined(KESTRAVA_HAVE_ABSL)
  std::printf("(abseil not found at configure time: left out)\n");
#endif
#if !defined(KESTRAVA_HAVE_ROBIN_MAP)
  std::printf("(tsl::robin_map not found at configure time: left out)\n");
#endif
#if !defined(KESTRAVA_HAVE_TBB)
  std::printf("(TBB not found at configure time: left out)\n");
#endif
  // A year's book and the five-year book's ids.
  idTables(400'000);
  idTables(2'000'000);
  // A save's walks are short (a day, a party), a load's long (the whole book).
  walks(40'000, 201);
  walks(400'000, 51);
  walks(8'000'000, 11);
  return 0;
}
