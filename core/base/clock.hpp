#pragma once

#include <chrono>
#include <map>
#include <memory>

#include "core/base/asio.hpp"
#include "core/base/signal.hpp"

namespace base {

using Millis = std::chrono::milliseconds;

// Every delay and timer of the client goes through a Clock, so that tests can run a 30-second
// countdown or a 10-second poll in microseconds with a ManualClock.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using WallTime = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Calendar time, for date labels and time stamps.
  virtual WallTime wallNow() const = 0;
  // Resumes after `delay`. Answers false when `signal` was cancelled first.
  virtual asio::awaitable<bool> sleep(Millis delay, Signal* signal = nullptr) = 0;
};

class SteadyClock final : public Clock {
 public:
  TimePoint now() const override;
  WallTime wallNow() const override;
  asio::awaitable<bool> sleep(Millis delay, Signal* signal = nullptr) override;
};

// Time stands still until the test advances it.
class ManualClock final : public Clock {
 public:
  // `context` is polled after each timer fires, so that a woken step can start its next wait
  // from the moment it woke (a chain of reconnection delays keeps its exact times).
  explicit ManualClock(asio::io_context& context, WallTime wallStart = WallTime{});

  TimePoint now() const override { return now_; }
  WallTime wallNow() const override;
  asio::awaitable<bool> sleep(Millis delay, Signal* signal = nullptr) override;

  void advance(Millis by);
  void setWallNow(WallTime wall);
  // Waits still pending, for tests that check nothing is left running.
  std::size_t pendingWaits() const { return waiters_.size(); }

 private:
  struct Waiter;
  asio::io_context& context_;
  TimePoint now_{};
  WallTime wallStart_;
  TimePoint wallSetAt_{};
  std::multimap<TimePoint, std::shared_ptr<Waiter>> waiters_;
};

}  // namespace base
