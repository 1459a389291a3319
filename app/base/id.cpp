#include "base/id.h"
#include "base/id_pool.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace kestrava {

namespace id_detail {
namespace {

// A shard: its own lock, an open-addressing table of entries and the chunks its entries are carved
// from. Shards are picked by the hash's top bits, the table slot by its low 32 bits mapped onto the
// table's size. The table grows by a quarter when three quarters full, not to twice its size: a
// large book's millions of ids then keep it 60-75 % full instead of 37-75 %.
class Shard {
 public:
  const Entry* intern(std::string_view text, uint32_t h32, uint64_t h) {
    std::lock_guard lock(mutex_);
    if ((count_ + 1) * 4 > table_.size() * 3) grow();
    const uint64_t tag = tagOf(h);
    size_t i = home(h, table_.size());
    for (;; i = next(i, table_.size())) {
      const uint64_t slot = table_[i];
      if (!slot) break;
      if ((slot & kTagMask) != tag) continue;  // most mismatches never touch the entry
      const Entry* e = entryOf(slot);
      if (e->hash == h32 && e->size == text.size() && std::memcmp(e->text(), text.data(), text.size()) == 0) return e;
    }
    Entry* e = allocate(sizeof(Entry) + text.size());
    e->hash = h32;
    e->size = static_cast<uint32_t>(text.size());
    std::memcpy(reinterpret_cast<char*>(e + 1), text.data(), text.size());
    table_[i] = reinterpret_cast<uintptr_t>(e) | tag;
    ++count_;
    return e;
  }

  // Where the pool stood at the mark: its blocks, the free end of its current chunk.
  void mark() { saved_ = Saved{blocks_.size(), next_, left_, chunkSize_, taken_}; }

  // Drops the entries made after the mark, which lie in the blocks taken since or in the free end
  // the current chunk had then: the table keeps the others, and the blocks taken since are freed.
  void releaseSinceMark() {
    std::vector<Block> since(blocks_.begin() + static_cast<std::ptrdiff_t>(saved_.blocks), blocks_.end());
    if (saved_.next && saved_.left) since.push_back({saved_.next, saved_.left});
    std::sort(since.begin(), since.end(), [](const Block& a, const Block& b) { return a.start < b.start; });
    auto isNew = [&](uint64_t slot) {
      const char* at = reinterpret_cast<const char*>(entryOf(slot));
      auto it =
          std::upper_bound(since.begin(), since.end(), at, [](const char* p, const Block& b) { return p < b.start; });
      return it != since.begin() && at < std::prev(it)->start + std::prev(it)->bytes;
    };
    size_t left = 0;
    for (const uint64_t slot : table_)
      if (slot && !isNew(slot)) ++left;
    std::vector<uint64_t> kept(sizeFor(left), 0);
    for (const uint64_t slot : table_)
      if (slot && !isNew(slot)) place(kept, slot);
    table_ = std::move(kept);
    count_ = left;
    for (size_t i = saved_.blocks; i < blocks_.size(); ++i) std::free(blocks_[i].start);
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
  // Small enough that a shard's last chunk, part empty, wastes little.
  static constexpr size_t kLargestChunk = size_t{64} << 10;
  static_assert(alignof(Entry) == 4);

  struct Block {
    char* start;
    size_t bytes;
  };

  char* take(size_t bytes) {
    char* p = static_cast<char*>(std::malloc(bytes));
    if (!p) throw std::bad_alloc();
    if (reinterpret_cast<uintptr_t>(p) & kTagMask) {
      std::free(p);
      throw std::runtime_error("id pool: address above 48 bits");
    }
    blocks_.push_back({p, bytes});
    taken_ += bytes;
    return p;
  }

  Entry* allocate(size_t bytes) {
    bytes = (bytes + 3) & ~size_t{3};
    if (bytes > left_) {
      // Texts longer than a quarter of a chunk get a block of their own.
      if (bytes * 4 > chunkSize_) return reinterpret_cast<Entry*>(take(bytes));
      next_ = take(chunkSize_);
      left_ = chunkSize_;
      if (chunkSize_ < kLargestChunk) chunkSize_ *= 2;
    }
    Entry* e = reinterpret_cast<Entry*>(next_);
    next_ += bytes;
    left_ -= bytes;
    return e;
  }

  static size_t home(uint64_t h, size_t size) { return static_cast<size_t>(((h & 0xffff'ffffull) * size) >> 32); }
  static size_t next(size_t i, size_t size) { return i + 1 == size ? 0 : i + 1; }
  // Room for `count` entries, at most 60 % full.
  static size_t sizeFor(size_t count) { return std::max<size_t>(64, (count + 1) * 5 / 3 + 1); }
  static void place(std::vector<uint64_t>& table, uint64_t slot) {
    size_t i = home(spreadHash(entryOf(slot)->hash), table.size());
    while (table[i]) i = next(i, table.size());
    table[i] = slot;
  }

  void grow() {
    std::vector<uint64_t> old = std::move(table_);
    table_.assign(std::max(sizeFor(count_), old.size() + old.size() / 4), 0);
    for (const uint64_t slot : old)
      if (slot) place(table_, slot);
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
  std::vector<Block> blocks_;  // every block taken, in order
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
  const uint32_t h32 = hashText(text);
  const uint64_t h = spreadHash(h32);
  return pool().shards[h >> (64 - kShardBits)].intern(text, h32, h);
}

}  // namespace id_detail

std::ostream& operator<<(std::ostream& os, const Id& id) { return os << id.view(); }

void PrintTo(const Id& id, std::ostream* os) { *os << '"' << id.view() << '"'; }

void markIdPool() {
  auto& p = id_detail::pool();
  const id_detail::AllShards lock(p);
  for (auto& shard : p.shards) shard.mark();
}

void releaseIdsSinceMark() {
  auto& p = id_detail::pool();
  const id_detail::AllShards lock(p);
  for (auto& shard : p.shards) shard.releaseSinceMark();
}

IdPoolStats idPoolStats() {
  IdPoolStats s;
  auto& p = id_detail::pool();
  for (auto& shard : p.shards) shard.addStats(s);
  return s;
}

}  // namespace kestrava
