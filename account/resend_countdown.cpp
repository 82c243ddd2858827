/*
 * Counts a 30-second wait down once a second on the client's clock. Each restart cancels any
 * running count and spawns a detached coroutine with its own signal; the coroutine lowers the
 * shared seconds and calls the change callback at each tick. The coroutine holds the state and
 * signal by shared pointer, so it may outlive this object; the destructor clears the callback
 * first so a late tick calls nothing.
 */
#include "account/resend_countdown.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace account {

ResendCountdown::ResendCountdown(asio::any_io_executor executor, base::Clock& clock, std::function<void()> changed)
    : executor_(std::move(executor)), clock_(clock), state_(std::make_shared<State>()) {
  state_->changed = std::move(changed);
}

ResendCountdown::~ResendCountdown() {
  // Cleared before stopping, so a coroutine resuming after this object is gone finds no callback
  // to run.
  state_->changed = nullptr;
  stop();
}

void ResendCountdown::restart() {
  stop();
  state_->seconds = kSeconds;
  // A fresh signal per count: the old coroutine keeps its cancelled one and ends, while the new
  // one runs on an uncancelled signal.
  signal_ = std::make_shared<base::Signal>();
  asio::co_spawn(executor_, tick(state_, clock_, signal_), asio::detached);
  // Draws the screen at once with 30, before the first tick a second later.
  if (state_->changed) state_->changed();
}

void ResendCountdown::stop() {
  if (signal_) signal_->cancel();
  signal_.reset();
}

asio::awaitable<void> ResendCountdown::tick(std::shared_ptr<State> state, base::Clock& clock,
                                            std::shared_ptr<base::Signal> signal) {
  while (state->seconds > 0) {
    // In a variable first: g++ 12 miscompiles a co_await inside an if condition.
    const bool waited = co_await clock.sleep(base::Millis(1000), signal.get());
    // A cancelled sleep returns false, ending the count with seconds left where it was.
    if (!waited) co_return;
    --state->seconds;
    if (state->changed) state->changed();
  }
}

}  // namespace account
