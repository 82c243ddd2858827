#pragma once

#include <functional>
#include <list>
#include <memory>

#include <boost/asio/cancellation_signal.hpp>

#include "core/base/asio.hpp"

namespace base {

// A broadcast cancellation signal. A screen owns one and hands it to every request and wait it
// starts; cancelling it ends all of them at once. asio's own cancellation_signal serves a single
// operation, so each operation binds a fresh one to this signal (see `bind`).
class Signal {
 public:
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&&) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

   private:
    friend class Signal;
    struct State;
    void release();
    std::weak_ptr<State> state_;
    std::list<std::function<void()>>::iterator entry_{};
  };

  // Ties one asio operation to the signal: pass `slot()` to asio::bind_cancellation_slot and keep
  // the binding alive until the operation completes.
  class Binding {
   public:
    explicit Binding(Signal* signal);
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;
    asio::cancellation_slot slot() { return asioSignal_.slot(); }

   private:
    asio::cancellation_signal asioSignal_;
    Subscription subscription_;
  };

  Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  ~Signal();

  void cancel();
  bool cancelled() const;
  // Cancels everything bound so far and starts over uncancelled, for screens that cancel their
  // requests when they are left and take a fresh signal when shown again.
  void renew();

  // Runs `onCancel` once when the signal is cancelled (at once if it already is).
  Subscription subscribe(std::function<void()> onCancel);

 private:
  std::shared_ptr<Subscription::State> state_;
};

}  // namespace base
