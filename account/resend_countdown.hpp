#pragma once

#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "core/base/clock.hpp"
#include "core/base/signal.hpp"

namespace account {

// The wait before another code may be asked for: 30 seconds, counted down once a second on the
// client's clock. While it runs, "Resend code" is disabled and shows the seconds left.
class ResendCountdown {
 public:
  static constexpr int kSeconds = 30;

  // `changed` runs at every tick, so the screen is drawn again.
  ResendCountdown(asio::any_io_executor executor, base::Clock& clock, std::function<void()> changed);
  ~ResendCountdown();
  ResendCountdown(const ResendCountdown&) = delete;
  ResendCountdown& operator=(const ResendCountdown&) = delete;

  // Starts again from 30.
  void restart();
  // Stops where it is (the screen is hidden).
  void stop();
  int seconds() const { return state_->seconds; }
  bool running() const { return state_->seconds > 0; }

 private:
  struct State {
    int seconds = 0;
    std::function<void()> changed;
  };
  static asio::awaitable<void> tick(std::shared_ptr<State> state, base::Clock& clock, std::shared_ptr<base::Signal> signal);

  asio::any_io_executor executor_;
  base::Clock& clock_;
  // Shared with the running count, which may resume after this object is gone.
  std::shared_ptr<State> state_;
  std::shared_ptr<base::Signal> signal_;
};

}  // namespace account
