/*
 * Keeps one cancellation signal's listeners in a list that the Signal and its Subscriptions share.
 * Each Subscription holds only a weak pointer and an iterator to its own entry, so it can remove
 * itself without keeping the list alive. cancel marks the state, moves the listeners out and runs
 * them, and renew swaps in a fresh state.
 */
#include "core/base/signal.hpp"

namespace base {

struct Signal::Subscription::State {
  bool cancelled = false;
  std::list<std::function<void()>> listeners;
};

// Releases the entry held so far before taking the other's, and empties the other so its
// destructor removes nothing.
Signal::Subscription& Signal::Subscription::operator=(Subscription&& other) noexcept {
  if (this == &other) return *this;
  release();
  state_ = std::move(other.state_);
  entry_ = other.entry_;
  other.state_.reset();
  return *this;
}

Signal::Subscription::~Subscription() { release(); }

void Signal::Subscription::release() {
  // Once cancelled, the listeners have already been taken out of the list and run.
  auto state = state_.lock();
  if (state && !state->cancelled) state->listeners.erase(entry_);
  state_.reset();
}

Signal::Binding::Binding(Signal* signal) {
  if (!signal) return;
  // The listener captures this, and because subscription_ is a member, destroying the Binding
  // takes the listener out of the list.
  subscription_ = signal->subscribe([this] { asioSignal_.emit(asio::cancellation_type::terminal); });
}

Signal::Signal() : state_(std::make_shared<Subscription::State>()) {}

Signal::~Signal() { cancel(); }

void Signal::cancel() {
  if (state_->cancelled) return;
  state_->cancelled = true;
  // Listeners may unsubscribe others while running, so take them out first.
  auto listeners = std::move(state_->listeners);
  state_->listeners.clear();
  for (auto& listener : listeners) listener();
}

bool Signal::cancelled() const { return state_->cancelled; }

void Signal::renew() {
  cancel();
  // Earlier subscriptions keep a weak pointer to the old, cancelled state, so their release never
  // touches the new list.
  state_ = std::make_shared<Subscription::State>();
}

Signal::Subscription Signal::subscribe(std::function<void()> onCancel) {
  Subscription subscription;
  // A cancelled signal keeps no entry, so the returned subscription is empty and releasing it does
  // nothing.
  if (state_->cancelled) {
    onCancel();
    return subscription;
  }
  state_->listeners.push_back(std::move(onCancel));
  subscription.state_ = state_;
  subscription.entry_ = std::prev(state_->listeners.end());
  return subscription;
}

}  // namespace base
