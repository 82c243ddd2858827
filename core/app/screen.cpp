#include "core/app/screen.hpp"

#include "core/log/debug_log.hpp"

namespace app {

namespace {

asio::awaitable<void> guarded(asio::awaitable<void> step, std::weak_ptr<bool> alive, SharedState* shared,
                              std::string screen) {
  // Steps start on a later turn of the loop: one whose screen went in the meantime never starts.
  if (alive.expired()) co_return;
  try {
    co_await std::move(step);
  } catch (const std::exception& failure) {
    logging::debugLog(boost::json::string(failure.what()), screen + ": a step failed");
    // The page's shared state goes with the screens: report only while the screen is there.
    if (!alive.expired() && shared->reportFailure) shared->reportFailure(failure);
  }
}

}  // namespace

Screen::Screen(const ScreenContext& context) : context_(context), ui_(context.root) {}

void Screen::run(asio::awaitable<void> step) {
  ui_.spawn(guarded(std::move(step), alive_, &context_.shared, context_.route.name));
}

Screen::~Screen() {
  alive_.reset();
  signal_.cancel();
}

}  // namespace app
