#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>

#include "core/base/asio.hpp"
#include "core/base/clock.hpp"
#include "core/base/signal.hpp"

namespace realtime {

struct CloseEvent {
  int code = 0;
  std::string reason;
};

// One live channel: a WSS connection to a fixed address that reconnects after every loss, with a
// delay that grows by 1.3 per failed attempt (from the channel's own shortest delay, up to 10 s)
// and falls back to the shortest once a connection has stayed up for 5 s. Frames sent while it is
// not open are queued and go out, in order, before the authentication frame of the next open.
class Channel : public std::enable_shared_from_this<Channel> {
 public:
  enum class State { Idle, Connecting, Open, Waiting, Closed };

  struct Options {
    std::string host;  // "name" or "name:port"
    std::string name;  // the channel name of the address "/ws/" + name + "/"
    std::optional<std::string> authFrame;
    double shortestDelayMs = 1000;
  };

  Channel(asio::any_io_executor executor, boost::asio::ssl::context& tls, base::Clock& clock, Options options);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Begins connecting once the current handler has returned, so that a consumer can set its message
  // handler before the first frame can arrive.
  void start();

  void onMessage(std::function<void(const std::string&)> handler) { messageHandler_ = std::move(handler); }
  void onOpen(std::function<void()> handler) { openHandler_ = std::move(handler); }
  void onClose(std::function<void(const CloseEvent&)> handler) { closeHandler_ = std::move(handler); }
  void onError(std::function<void(const std::string&)> handler) { errorHandler_ = std::move(handler); }
  // Runs before the consumer's error handler; the factory's own reaction to failures.
  void onFactoryError(std::function<void(const std::string&)> handler) { factoryErrorHandler_ = std::move(handler); }

  void send(std::string frame);
  // Closes with code 1000 and stops every reconnection, including a wait already running.
  void close();

  State state() const { return state_; }
  std::string url() const { return "wss://" + options_.host + "/ws/" + options_.name + "/"; }
  double shortestDelayMs() const { return options_.shortestDelayMs; }
  // The wait before connection attempt `attempt` (0 for the first).
  base::Millis delayFor(int attempt) const;

 private:
  struct Connection;

  asio::awaitable<void> run(std::shared_ptr<Channel> self);
  asio::awaitable<void> connectOnce();
  asio::awaitable<void> writeLoop(std::shared_ptr<Connection> connection);
  void flush(const std::shared_ptr<Connection>& connection);
  void failed(const std::string& event, bool timedOut);

  asio::any_io_executor executor_;
  boost::asio::ssl::context& tls_;
  base::Clock& clock_;
  Options options_;
  State state_ = State::Idle;
  int attempt_ = -1;
  bool closed_ = false;
  base::Signal lifetime_;
  std::shared_ptr<Connection> current_;
  std::deque<std::string> queued_;

  std::function<void(const std::string&)> messageHandler_;
  std::function<void()> openHandler_;
  std::function<void(const CloseEvent&)> closeHandler_;
  std::function<void(const std::string&)> errorHandler_;
  std::function<void(const std::string&)> factoryErrorHandler_;
};

inline constexpr base::Millis kLongestDelay{10000};
inline constexpr double kDelayGrowth = 1.3;
inline constexpr base::Millis kConnectionTimeout{4000};
inline constexpr base::Millis kEstablishedAfter{5000};

}  // namespace realtime
