#pragma once
// An immutable list of rows kept in shared chunks. Copying a list copies one pointer, and a list
// made from another by a few changes shares every chunk it did not change, so a large book is
// held once however many snapshots of it are alive.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrava {

template <typename R>
class RowList {
 public:
  using Chunk = std::shared_ptr<const std::vector<R>>;
  using value_type = R;
  using size_type = size_t;

 private:
  struct Body {
    std::vector<Chunk> chunks;
    std::vector<size_t> ends;  // running row count after each chunk
  };

 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = R;
    using difference_type = std::ptrdiff_t;
    using pointer = const R*;
    using reference = const R&;

    const_iterator() = default;

    reference operator*() const { return *p_; }
    pointer operator->() const { return p_; }
    reference operator[](difference_type n) const { return *(*this + n); }

    const_iterator& operator++() {
      ++i_;
      if (++p_ == chunkEnd_) seek(i_);
      return *this;
    }
    const_iterator operator++(int) {
      auto t = *this;
      ++*this;
      return t;
    }
    const_iterator& operator--() {
      seek(i_ - 1);
      return *this;
    }
    const_iterator operator--(int) {
      auto t = *this;
      --*this;
      return t;
    }
    const_iterator& operator+=(difference_type n) {
      seek(i_ + static_cast<size_t>(n));
      return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
    friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
    friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.i_ <=> b.i_; }

   private:
    friend class RowList;
    // Holds the shared body, not the list object, so it stays valid while any copy lives.
    const_iterator(const Body* body, size_t i) : body_(body) { seek(i); }

    void seek(size_t i) {
      i_ = i;
      if (!body_ || i >= body_->ends.back()) {
        p_ = chunkEnd_ = nullptr;
        return;
      }
      const auto& ends = body_->ends;
      const size_t c = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), i) - ends.begin());
      const auto& chunk = *body_->chunks[c];
      const size_t start = c == 0 ? 0 : ends[c - 1];
      p_ = chunk.data() + (i - start);
      chunkEnd_ = chunk.data() + chunk.size();
    }

    const Body* body_ = nullptr;
    size_t i_ = 0;
    const R* p_ = nullptr;
    const R* chunkEnd_ = nullptr;
  };
  using iterator = const_iterator;

  RowList() = default;
  // A plain list becomes one chunk.
  RowList(std::vector<R> rows) {  // NOLINT: implicit on purpose, a plain list is a row list
    if (!rows.empty()) set({std::make_shared<const std::vector<R>>(std::move(rows))});
  }
  RowList(std::initializer_list<R> rows) : RowList(std::vector<R>(rows)) {}

  // A list of the given chunks in order; empty chunks are left out.
  static RowList fromChunks(std::vector<Chunk> chunks) {
    std::erase_if(chunks, [](const Chunk& c) { return !c || c->empty(); });
    RowList l;
    if (!chunks.empty()) l.set(std::move(chunks));
    return l;
  }

  size_t size() const { return body_ ? body_->ends.back() : 0; }
  bool empty() const { return size() == 0; }
  const std::vector<Chunk>& chunks() const {
    static const std::vector<Chunk> none;
    return body_ ? body_->chunks : none;
  }

  const R& operator[](size_t i) const { return *const_iterator(body_.get(), i); }
  const R& at(size_t i) const {
    if (i >= size()) throw std::out_of_range("row " + std::to_string(i) + " of " + std::to_string(size()));
    return (*this)[i];
  }
  const R& front() const { return body_->chunks.front()->front(); }
  const R& back() const { return body_->chunks.back()->back(); }
  const_iterator begin() const { return const_iterator(body_.get(), 0); }
  const_iterator end() const { return const_iterator(body_.get(), size()); }

  std::vector<R> toVector() const { return std::vector<R>(begin(), end()); }

  friend bool operator==(const RowList& a, const RowList& b) {
    return a.body_ == b.body_ || (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()));
  }

 private:
  void set(std::vector<Chunk> chunks) {
    auto b = std::make_shared<Body>();
    b->chunks = std::move(chunks);
    size_t n = 0;
    for (const auto& c : b->chunks) b->ends.push_back(n += c->size());
    body_ = std::move(b);
  }

  std::shared_ptr<const Body> body_;
};

// An argument an answer would point into that does not outlive the call: a temporary list, or
// a plain vector (converted to a temporary). Overloads for these are deleted so it cannot compile.
template <typename L, typename R>
concept TemporaryRows = !std::is_same_v<L, const RowList<R>&> && !std::is_same_v<L, RowList<R>&>;

}  // namespace kestrava
