#pragma once
// Common base of the state holders: one immutable current state, a change signal, publish and close.
#include <QObject>

#include <concepts>
#include <stdexcept>
#include <utility>

namespace kestrava {

// Thrown when a holder publishes after it was closed.
class StateHolderClosed : public std::logic_error {
 public:
  StateHolderClosed() : std::logic_error("state published after the holder was closed") {}
};

// moc takes no templates, so the signal lives on this small base.
class StateHolderBase : public QObject {
  Q_OBJECT
 public:
  explicit StateHolderBase(QObject* parent = nullptr) : QObject(parent) {}
  bool isClosed() const { return closed_; }

  // Ends the holder: nothing is published afterwards. Holders with subscriptions or timers
  // override it to cancel them first, then call the base.
  virtual void close() { closed_ = true; }

 signals:
  // A new state was published; read it with state().
  void changed();

 protected:
  bool closed_ = false;
};

template <class S>
class StateHolder : public StateHolderBase {
 public:
  explicit StateHolder(S initial, QObject* parent = nullptr) : StateHolderBase(parent), state_(std::move(initial)) {}

  const S& state() const { return state_; }

  // Replaces the state and notifies the listeners. Publishing after close throws. Once something
  // was published, a state equal to the current one notifies nobody (types with value equality).
  void publish(S next) {
    if (closed_) throw StateHolderClosed();
    if constexpr (std::equality_comparable<S>) {
      if (published_ && next == state_) return;
    }
    state_ = std::move(next);
    published_ = true;
    Q_EMIT changed();
  }

 private:
  S state_;
  bool published_ = false;
};

}  // namespace kestrava
