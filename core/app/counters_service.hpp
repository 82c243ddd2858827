#pragma once

#include <memory>
#include <string>

#include "core/api/operation.hpp"
#include "core/app/counters_store.hpp"
#include "core/app/services.hpp"
#include "core/base/signal.hpp"
#include "core/socket/channel.hpp"

namespace app {

extern const api::Op getCounters;
// Makes the service count everything again (the settings' recalculate action); its answer is not read.
extern const api::Op recalculateCounters;

// The signed-in user's unread counters: fetched when the user's live services start and again after
// every note on the "counters" channel. Nothing else writes the shared counters object.
class CountersService {
 public:
  CountersService(Services& services, CountersStore& counters, asio::any_io_executor executor);
  ~CountersService();
  CountersService(const CountersService&) = delete;
  CountersService& operator=(const CountersService&) = delete;

  // Fetches all counters, keeps them as "counters" in the local store and merges them in.
  void applyCounters();
  void initCountersWebSocket();

  // One text of the channel; public for the tests of what a message starts.
  void handleMessage(const std::string& text);

 private:
  asio::awaitable<void> fetchCounters();
  asio::awaitable<void> openChannel();

  Services& services_;
  CountersStore& counters_;
  asio::any_io_executor executor_;
  // Never cancelled while the user stays signed in: counters fetches outlast every screen.
  base::Signal signal_;
  std::shared_ptr<realtime::Channel> channel_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Whether a parsed channel message counts as a change note: anything but null, false, 0 and "".
bool isTruthy(const boost::json::value& value);

}  // namespace app
