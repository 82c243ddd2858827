/*
 * Drives ManualClock with coroutines on a test io_context, checking that woken chains keep exact
 * deadlines, that cancelled sleeps answer false and leave no wait, and how Signal renewal and late
 * subscription behave.
 */
#include "core/base/clock.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <vector>

namespace base {
namespace {

TEST(ManualClock, WokenStepsStartTheirNextWaitFromTheirOwnDeadline) {
  asio::io_context context;
  ManualClock clock(context);
  std::vector<long> wokeAt;
  asio::co_spawn(context, [&]() -> asio::awaitable<void> {
    for (int delay : {2500, 3250, 4225}) {
      co_await clock.sleep(Millis(delay));
      wokeAt.push_back(std::chrono::duration_cast<Millis>(clock.now().time_since_epoch()).count());
    }
  }, asio::detached);
  // poll() runs the coroutine up to its first sleep, so the wait is queued before time moves.
  context.poll();
  clock.advance(Millis(20000));
  // Each wake time is the sum of the delays so far: 2500, 2500+3250, 5750+4225.
  EXPECT_EQ(wokeAt, (std::vector<long>{2500, 5750, 9975}));
  EXPECT_EQ(clock.pendingWaits(), 0u);
}

TEST(ManualClock, CancelledSleepAnswersFalseAndLeavesNoWait) {
  asio::io_context context;
  ManualClock clock(context);
  Signal signal;
  std::optional<bool> result;
  asio::co_spawn(context, [&]() -> asio::awaitable<void> {
    result = co_await clock.sleep(Millis(1000), &signal);
  }, asio::detached);
  context.poll();
  clock.advance(Millis(999));
  EXPECT_FALSE(result.has_value());
  signal.cancel();
  context.restart();
  // The coroutine resumes only here, erases its own entry and answers false.
  context.poll();
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(*result);
  EXPECT_EQ(clock.pendingWaits(), 0u);
}

TEST(ManualClock, WaitCancelledJustBeforeItsDeadlineDoesNotFire) {
  asio::io_context context;
  ManualClock clock(context);
  Signal signal;
  std::optional<bool> result;
  asio::co_spawn(context, [&]() -> asio::awaitable<void> {
    result = co_await clock.sleep(Millis(1000), &signal);
  }, asio::detached);
  context.poll();
  // Cancelled, and time moves on before the waiting step has had a turn to resume.
  signal.cancel();
  // advance() skips the waiter marked cancelled, and its closing poll resumes the coroutine, so it
  // answers false although the deadline is reached.
  clock.advance(Millis(1000));
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(*result);
  EXPECT_EQ(clock.pendingWaits(), 0u);
}

TEST(Signal, RenewCancelsOldWaitsButNotNewOnes) {
  asio::io_context context;
  ManualClock clock(context);
  Signal signal;
  std::vector<bool> results;
  auto waitOnce = [&]() -> asio::awaitable<void> { results.push_back(co_await clock.sleep(Millis(10), &signal)); };
  asio::co_spawn(context, waitOnce(), asio::detached);
  context.poll();
  signal.renew();
  asio::co_spawn(context, waitOnce(), asio::detached);
  context.restart();
  context.poll();
  // Only the wait started after renew() is still live when its 10 ms deadline comes.
  clock.advance(Millis(10));
  EXPECT_EQ(results, (std::vector<bool>{false, true}));
}

TEST(Signal, SubscriptionDroppedAfterCancelIsHarmless) {
  Signal signal;
  int calls = 0;
  {
    auto subscription = signal.subscribe([&] { ++calls; });
    signal.cancel();
  }
  signal.cancel();
  EXPECT_EQ(calls, 1);
  // Subscribing to an already cancelled signal calls the callback at once, bringing calls to 2.
  auto late = signal.subscribe([&] { ++calls; });
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace base
