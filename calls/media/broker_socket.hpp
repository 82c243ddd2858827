#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>

#include "core/api/url.hpp"
#include "core/base/asio.hpp"

namespace media {

// The peer's one WSS connection to the broker. It never reconnects: a peer whose socket is lost
// stays without one. Handlers run on the core thread; any of them may close the socket.
class BrokerSocket : public std::enable_shared_from_this<BrokerSocket> {
 public:
  BrokerSocket(asio::any_io_executor executor, boost::asio::ssl::context& tls);
  ~BrokerSocket();
  BrokerSocket(const BrokerSocket&) = delete;
  BrokerSocket& operator=(const BrokerSocket&) = delete;

  // Connects to `target` (path and query) on `endpoint` and then reads until the socket ends.
  void start(api::Endpoint endpoint, std::string target);

  void onOpen(std::function<void()> handler) { openHandler_ = std::move(handler); }
  void onMessage(std::function<void(const std::string&)> handler) { messageHandler_ = std::move(handler); }
  // The socket ended without close(): `failure` says why.
  void onClose(std::function<void(const std::string& failure)> handler) { closeHandler_ = std::move(handler); }

  // Frames sent before the socket is open wait for it.
  void send(std::string frame);
  // Closes with code 1000; no handler runs after this.
  void close();
  bool isOpen() const { return open_; }

 private:
  struct Connection;

  asio::awaitable<void> run(std::shared_ptr<BrokerSocket> self, api::Endpoint endpoint, std::string target);
  asio::awaitable<void> writeLoop(std::shared_ptr<BrokerSocket> self);
  void flush();
  void ended(const std::string& failure);

  asio::any_io_executor executor_;
  std::shared_ptr<Connection> connection_;
  std::deque<std::string> outbox_;
  bool open_ = false;
  bool writing_ = false;
  bool closed_ = false;
  std::function<void()> openHandler_;
  std::function<void(const std::string&)> messageHandler_;
  std::function<void(const std::string&)> closeHandler_;
};

}  // namespace media
