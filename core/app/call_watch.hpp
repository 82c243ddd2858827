#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/api/operation.hpp"
#include "core/app/navigator.hpp"
#include "core/app/services.hpp"
#include "core/base/clock.hpp"
#include "core/base/signal.hpp"
#include "core/socket/channel.hpp"

namespace app {

extern const api::Op getCallIntents;

// How long a closed calls channel, or a failed opening, waits before a fresh channel is opened.
inline constexpr base::Millis kCallsReopenDelay{2500};

// The signed-in user's incoming-call watch: every note on the "call-intent" channel makes
// it read the pending call intents and, when someone else is calling, open the call screen. It
// keeps exactly one calls channel: a channel that closes is stopped for good and replaced by a
// fresh one after kCallsReopenDelay.
class CallWatch {
 public:
  // `username` is the user's own name as stored when the watch started.
  CallWatch(Services& services, Navigator& navigator, const std::string& username, asio::any_io_executor executor);
  ~CallWatch();
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  void initCallsWebSocket();
  // One text of the channel.
  void handleMessage(const std::string& text);
  // The check, unless a screen is shown where an incoming call must not interrupt.
  void callStatusExecute();

 private:
  asio::awaitable<void> openChannel();
  asio::awaitable<void> reopenLater();
  asio::awaitable<void> callStatus();
  void channelClosed(std::uint64_t id);
  void channelFailed(std::uint64_t id, const std::string& event);

  Services& services_;
  Navigator& navigator_;
  const std::string& username_;
  asio::any_io_executor executor_;
  // Never cancelled while the user stays signed in.
  base::Signal signal_;
  std::shared_ptr<realtime::Channel> channel_;
  // Which channel is the current one: handlers of a replaced channel find a different number.
  std::uint64_t channelId_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
