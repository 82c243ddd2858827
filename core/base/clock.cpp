/*
 * Runs sleeps either on a real asio timer or, in ManualClock, on a timer that never expires by
 * itself and sits in a deadline-ordered map until advance() reaches its deadline. advance() wakes
 * one waiter at a time and polls the io_context so the woken coroutine runs, and may queue its
 * next sleep, before the next deadline is looked at.
 */
#include "core/base/clock.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace base {

namespace {
// Completion as a tuple holding the error, so a cancelled wait resumes with an error code instead
// of throwing.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
}

Clock::TimePoint SteadyClock::now() const { return std::chrono::steady_clock::now(); }

Clock::WallTime SteadyClock::wallNow() const { return std::chrono::system_clock::now(); }

asio::awaitable<bool> SteadyClock::sleep(Millis delay, Signal* signal) {
  if (signal && signal->cancelled()) co_return false;
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  Signal::Binding binding(signal);
  auto [error] = co_await timer.async_wait(asio::bind_cancellation_slot(binding.slot(), kAwait));
  // A cancelled wait ends with an error, so only a timer that ran out answers true.
  co_return !error;
}

struct ManualClock::Waiter {
  explicit Waiter(const asio::any_io_executor& executor) : timer(executor, asio::steady_timer::time_point::max()) {}
  asio::steady_timer timer;
  bool fired = false;
  // Set the moment the signal is cancelled: the waiting step only resumes at the next poll, and
  // time advanced before then must not fire a wait that is already over.
  bool cancelled = false;
  // Cleared when advance() extracts the entry, so sleep() erases it only while it is still in the
  // map.
  bool queued = true;
};

ManualClock::ManualClock(asio::io_context& context, WallTime wallStart)
    : context_(context), wallStart_(wallStart) {}

Clock::WallTime ManualClock::wallNow() const {
  return wallStart_ + std::chrono::duration_cast<WallTime::duration>(now_ - wallSetAt_);
}

void ManualClock::setWallNow(WallTime wall) {
  wallStart_ = wall;
  wallSetAt_ = now_;
}

asio::awaitable<bool> ManualClock::sleep(Millis delay, Signal* signal) {
  if (signal && signal->cancelled()) co_return false;
  auto waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor);
  auto entry = waiters_.emplace(now_ + delay, waiter);
  Signal::Subscription cancelMark;
  if (signal) cancelMark = signal->subscribe([raw = waiter.get()] { raw->cancelled = true; });
  Signal::Binding binding(signal);
  co_await waiter->timer.async_wait(asio::bind_cancellation_slot(binding.slot(), kAwait));
  if (waiter->queued) waiters_.erase(entry);
  co_return waiter->fired && !waiter->cancelled;
}

void ManualClock::advance(Millis by) {
  const auto target = now_ + by;
  while (!waiters_.empty() && waiters_.begin()->first <= target) {
    auto node = waiters_.extract(waiters_.begin());
    node.mapped()->queued = false;
    if (node.mapped()->cancelled) continue;
    // Time stops at this waiter's own deadline, so a step woken at 2500 ms that sleeps 3250 ms
    // queues for 5750 ms, which this same loop reaches if it is within the target.
    now_ = node.key();
    node.mapped()->fired = true;
    node.mapped()->timer.cancel();
    // restart() is needed because an earlier poll that ran out of work leaves the context stopped.
    context_.restart();
    context_.poll();
  }
  now_ = target;
  context_.restart();
  context_.poll();
}

}  // namespace base
