#pragma once
// The worker-side copy of one large book table that the ledger holder keeps up to date from
// the rowids its change log records, instead of reading the table again after every change.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/row_list.h"
#include "data/book_rows.h"
#include "data/sqlite.h"

namespace kestrava {

// Rows per chunk of a list built here; a change copies only the chunks it touches.
inline constexpr size_t kChunkRows = 1024;

// The rowids of one chunk's rows, ascending. A chunk read from a book with no row deleted in it
// holds a run of rowids, kept as its first and its length; only a chunk with gaps lists them.
class RowKeys {
 public:
  RowKeys() = default;
  // Rows [a, b) of `from`.
  RowKeys(const RowKeys& from, size_t a, size_t b) {
    for (size_t i = a; i < b; ++i) push_back(from[i]);
  }

  void push_back(int64_t k) {
    if (listed_.empty()) {
      if (n_ == 0) first_ = k;
      if (n_ == 0 || (k > first_ && static_cast<uint64_t>(k) - static_cast<uint64_t>(first_) == n_)) {
        ++n_;
        return;
      }
      listed_.reserve(n_ + 1);
      for (size_t i = 0; i < n_; ++i) listed_.push_back(first_ + static_cast<int64_t>(i));
    }
    listed_.push_back(k);
    ++n_;
  }
  int64_t operator[](size_t i) const { return listed_.empty() ? first_ + static_cast<int64_t>(i) : listed_[i]; }
  int64_t front() const { return (*this)[0]; }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }

 private:
  int64_t first_ = 0;
  size_t n_ = 0;
  std::vector<int64_t> listed_;  // every rowid, once they are not one run
};

// Live rows of one table in rowid order, in chunks: the list last handed out and, for each of
// its chunks, the rowids of its rows. A change rebuilds only the chunks its rowids fall in and
// shares the rest with the list before, so the book is held once however many states are alive.
template <typename R>
struct KeyedRows {
  RowList<R> published;
  std::vector<RowKeys> keys;  // one per chunk of `published`, same lengths
  // Rows re-read since the last list, in rowid order: rowid -> the live row, or none when it left.
  std::vector<std::pair<int64_t, std::optional<R>>> pending;

  void load(Connection& c) {
    pending.clear();
    take(readRange(c, std::nullopt));
  }

  struct Chunks;
  // The live rows with rowids in [first, last] (all without a range), in rowid order, decoded
  // straight into chunks; touches nothing of this object, so parts may be read on other
  // connections at once and joined by loadParts.
  static Chunks readRange(Connection& c, std::optional<std::pair<int64_t, int64_t>> range) {
    std::string sql = "SELECT " + book_rows::columnList<R>() + ", rowid FROM " + book_rows::tableName<R>() +
                      " WHERE deleted_at IS NULL";
    if (range) sql += " AND rowid BETWEEN ? AND ?";
    sql += " ORDER BY rowid";
    Statement st = c.prepare(sql);
    if (range) {
      st.bind(1, range->first);
      st.bind(2, range->second);
    }
    const int last = static_cast<int>(R::kColumns.size());
    Chunks out;
    Piece piece;
    piece.reserve(kChunkRows);
    while (st.step()) {
      piece.push(sqlite3_column_int64(st.handle(), last), book_rows::readAt<R>(st.handle()));
      if (piece.rows.size() == kChunkRows) {
        out.add(std::move(piece));
        piece.reserve(kChunkRows);
      }
    }
    out.add(std::move(piece));
    return out;
  }
  // The whole list from parts read by readRange over consecutive ranges, in range order.
  void loadParts(std::vector<Chunks> parts) {
    pending.clear();
    Chunks all;
    for (auto& part : parts) {
      for (size_t j = 0; j < part.rows.size(); ++j) all.share(std::move(part.rows[j]), std::move(part.keys[j]));
    }
    take(std::move(all));
  }

  // Re-reads the given rowids (sorted); build() then makes the new list.
  void read(Connection& c, const std::vector<int64_t>& changed) {
    pending.clear();
    if (changed.empty()) return;
    Statement st = c.prepare("SELECT " + book_rows::columnList<R>() + " FROM " + book_rows::tableName<R>() +
                             " WHERE rowid = ? AND deleted_at IS NULL");
    for (int64_t rid : changed) {
      st.reset();
      st.bind(1, rid);
      if (st.step()) {
        pending.emplace_back(rid, book_rows::readAt<R>(st.handle()));
      } else {
        pending.emplace_back(rid, std::nullopt);
      }
    }
  }

  // Merges the pending rows into the chunks their rowids fall in; touches no connection.
  void build() {
    if (pending.empty()) return;
    const auto& chunks = published.chunks();
    Chunks out;
    size_t p = 0;
    for (size_t j = 0; j < chunks.size(); ++j) {
      // A chunk takes the pending rowids below the next chunk's first; the last takes the rest.
      size_t q = p;
      if (j + 1 < chunks.size()) {
        const int64_t bound = keys[j + 1].front();
        while (q < pending.size() && pending[q].first < bound) ++q;
      } else {
        q = pending.size();
      }
      if (q == p) {
        out.share(chunks[j], std::move(keys[j]));
        continue;
      }
      Piece merged;
      const auto& rows = *chunks[j];
      const auto& ks = keys[j];
      merged.rows.reserve(rows.size() + (q - p));
      size_t i = 0;
      for (; p < q; ++p) {
        auto& [rid, row] = pending[p];
        for (; i < ks.size() && ks[i] < rid; ++i) merged.push(ks[i], rows[i]);
        if (i < ks.size() && ks[i] == rid) ++i;  // replaced or gone
        if (row) merged.push(rid, std::move(*row));
      }
      for (; i < ks.size(); ++i) merged.push(ks[i], rows[i]);
      out.add(std::move(merged));
    }
    if (chunks.empty()) {
      Piece fresh;
      for (auto& [rid, row] : pending)
        if (row) fresh.push(rid, std::move(*row));
      out.add(std::move(fresh));
    }
    pending.clear();
    take(std::move(out));
  }

 private:
  struct Piece {
    RowKeys keys;
    std::vector<R> rows;
    void reserve(size_t n) { rows.reserve(n); }
    template <typename T>
    void push(int64_t k, T&& r) {
      keys.push_back(k);
      rows.push_back(std::forward<T>(r));
    }
  };

 public:
  struct Chunks {
    std::vector<typename RowList<R>::Chunk> rows;
    std::vector<RowKeys> keys;
    void share(typename RowList<R>::Chunk c, RowKeys k) {
      rows.push_back(std::move(c));
      keys.push_back(std::move(k));
    }
    // Adds a new piece, cut to chunk size when it grew past two chunks; nothing when empty.
    void add(Piece&& piece) {
      const size_t n = piece.rows.size();
      if (n == 0) return;
      if (n <= 2 * kChunkRows) {
        rows.push_back(std::make_shared<const std::vector<R>>(std::move(piece.rows)));
        keys.push_back(std::move(piece.keys));
      } else {
        for (size_t a = 0; a < n; a += kChunkRows) {
          const size_t b = std::min(n, a + kChunkRows);
          rows.push_back(std::make_shared<const std::vector<R>>(std::make_move_iterator(piece.rows.begin() + a),
                                                                std::make_move_iterator(piece.rows.begin() + b)));
          keys.emplace_back(piece.keys, a, b);
        }
      }
      piece = Piece{};
    }
  };

 private:
  void take(Chunks&& out) {
    published = RowList<R>::fromChunks(std::move(out.rows));
    keys = std::move(out.keys);
  }
};

}  // namespace kestrava
