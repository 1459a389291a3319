#include "domain/id.h"
#include "domain/id_pool.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace kestrava {

namespace iddetail {
namespace {

// A shard: its own lock, an open-addressing table of entries (at most 5/8 full) and the chunks its
// entries are carved from. Shards are picked by the hash's top bits, the table slot by its low bits.
class Shard {
 public:
  const Entry* intern(std::string_view text, uint64_t h, std::atomic<uint32_t>& numbers) {
    std::lock_guard lock(mutex_);
    if ((count_ + 1) * 8 > table_.size() * 5) grow();
    const size_t mask = table_.size() - 1;
    const uint64_t tag = tagOf(h);
    size_t i = h & mask;
    for (;; i = (i + 1) & mask) {
      const uint64_t slot = table_[i];
      if (!slot) break;
      if ((slot & kTagMask) != tag) continue;  // most mismatches never touch the entry
      const Entry* e = entryOf(slot);
      if (e->hash == h && e->size == text.size() && std::memcmp(e->text(), text.data(), text.size()) == 0) return e;
    }
    Entry* e = allocate(sizeof(Entry) + text.size() + 1);
    e->hash = h;
    e->number = numbers.fetch_add(1, std::memory_order_relaxed);
    e->size = static_cast<uint32_t>(text.size());
    char* chars = reinterpret_cast<char*>(e + 1);
    std::memcpy(chars, text.data(), text.size());
    chars[text.size()] = '\0';
    table_[i] = reinterpret_cast<uintptr_t>(e) | tag;
    ++count_;
    return e;
  }

  // Where the pool stood at the mark: its blocks, the free end of its current chunk.
  void mark() {
    saved_ = Saved{blocks_.size(), next_, left_, chunkSize_, taken_};
  }

  // Drops the entries made after the mark (those numbered from `first` on): the table keeps the
  // others, and the blocks taken since are freed.
  void releaseSinceMark(uint32_t first) {
    std::vector<uint64_t> kept;
    size_t left = 0;
    for (const uint64_t slot : table_)
      if (slot && entryOf(slot)->number < first) ++left;
    size_t size = 64;
    while ((left + 1) * 8 > size * 5) size *= 2;
    kept.assign(size, 0);
    const size_t mask = size - 1;
    for (const uint64_t slot : table_) {
      if (!slot || entryOf(slot)->number >= first) continue;
      size_t i = entryOf(slot)->hash & mask;
      while (kept[i]) i = (i + 1) & mask;
      kept[i] = slot;
    }
    table_ = std::move(kept);
    count_ = left;
    for (size_t i = saved_.blocks; i < blocks_.size(); ++i) std::free(blocks_[i]);
    blocks_.resize(saved_.blocks);
    blocks_.shrink_to_fit();
    next_ = saved_.next;
    left_ = saved_.left;
    chunkSize_ = saved_.chunkSize;
    taken_ = saved_.taken;
  }

  std::mutex& mutex() { return mutex_; }

  void addStats(IdPoolStats& s) {
    std::lock_guard lock(mutex_);
    s.texts += count_;
    s.bytes += taken_ + table_.capacity() * sizeof(uint64_t);
  }

 private:
  static constexpr size_t kFirstChunk = size_t{16} << 10;
  static constexpr size_t kLargestChunk = size_t{1} << 20;

  Entry* allocate(size_t bytes) {
    bytes = (bytes + 7) & ~size_t{7};
    if (bytes > left_) {
      // Texts longer than a quarter of a chunk get a block of their own.
      if (bytes * 4 > chunkSize_) {
        void* p = std::malloc(bytes);
        if (!p) throw std::bad_alloc();
        if (reinterpret_cast<uintptr_t>(p) & kTagMask) throw std::runtime_error("id pool: address above 48 bits");
        taken_ += bytes;
        blocks_.push_back(p);
        return static_cast<Entry*>(p);
      }
      void* p = std::malloc(chunkSize_);
      if (!p) throw std::bad_alloc();
      if (reinterpret_cast<uintptr_t>(p) & kTagMask) throw std::runtime_error("id pool: address above 48 bits");
      blocks_.push_back(p);
      next_ = static_cast<char*>(p);
      left_ = chunkSize_;
      taken_ += chunkSize_;
      if (chunkSize_ < kLargestChunk) chunkSize_ *= 2;
    }
    Entry* e = reinterpret_cast<Entry*>(next_);
    next_ += bytes;
    left_ -= bytes;
    return e;
  }

  void grow() {
    std::vector<uint64_t> old = std::move(table_);
    table_.assign(old.empty() ? 64 : old.size() * 2, 0);
    const size_t mask = table_.size() - 1;
    for (const uint64_t slot : old) {
      if (!slot) continue;
      size_t i = entryOf(slot)->hash & mask;
      while (table_[i]) i = (i + 1) & mask;
      table_[i] = slot;
    }
  }

  // A slot keeps the entry's address in its low 48 bits (user-space addresses fit) and 16 bits
  // of the hash above them.
  static constexpr uint64_t kTagMask = ~((uint64_t{1} << 48) - 1);
  static uint64_t tagOf(uint64_t h) { return (h << 16) & kTagMask; }
  static const Entry* entryOf(uint64_t slot) { return reinterpret_cast<const Entry*>(slot & ~kTagMask); }

  std::mutex mutex_;
  std::vector<uint64_t> table_;
  size_t count_ = 0;
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t chunkSize_ = kFirstChunk;
  size_t taken_ = 0;
  std::vector<void*> blocks_;  // every block taken, in order
  struct Saved {
    size_t blocks = 0;
    char* next = nullptr;
    size_t left = 0;
    size_t chunkSize = kFirstChunk;
    size_t taken = 0;
  };
  Saved saved_;
};

constexpr int kShardBits = 6;

struct Pool {
  Shard shards[size_t{1} << kShardBits];
  std::atomic<uint32_t> numbers{1};
  uint32_t markedNumber = 1;  // the first number given after the mark
};

// Every shard locked, in order, for as long as it lives.
class AllShards {
 public:
  explicit AllShards(Pool& p) : p_(p) {
    for (auto& s : p_.shards) s.mutex().lock();
  }
  ~AllShards() {
    for (auto& s : p_.shards) s.mutex().unlock();
  }
  AllShards(const AllShards&) = delete;
  AllShards& operator=(const AllShards&) = delete;

 private:
  Pool& p_;
};

// Never destroyed: Ids in static objects may outlive every other static.
Pool& pool() {
  static Pool* p = new Pool();
  return *p;
}

}  // namespace

const Entry* intern(std::string_view text) {
  if (text.empty()) return emptyEntry();
  if (text.size() > UINT32_MAX) throw std::length_error("id text too long");
  const uint64_t h = std::hash<std::string_view>{}(text);
  Pool& p = pool();
  return p.shards[h >> (64 - kShardBits)].intern(text, h, p.numbers);
}

}  // namespace iddetail

std::ostream& operator<<(std::ostream& os, const Id& id) { return os << id.view(); }

void PrintTo(const Id& id, std::ostream* os) { *os << '"' << id.view() << '"'; }

void markIdPool() {
  auto& p = iddetail::pool();
  const iddetail::AllShards lock(p);
  for (auto& shard : p.shards) shard.mark();
  p.markedNumber = p.numbers.load(std::memory_order_relaxed);
}

void releaseIdsSinceMark() {
  auto& p = iddetail::pool();
  const iddetail::AllShards lock(p);
  for (auto& shard : p.shards) shard.releaseSinceMark(p.markedNumber);
  // Their numbers are given again, so tables indexed by number stay as small as the book.
  p.numbers.store(p.markedNumber, std::memory_order_relaxed);
}

IdPoolStats idPoolStats() {
  IdPoolStats s;
  auto& p = iddetail::pool();
  for (auto& shard : p.shards) shard.addStats(s);
  return s;
}

}  // namespace kestrava
