#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/json/value.hpp>

#include "calls/media/broker_frame.hpp"
#include "calls/media/engine_settings.hpp"
#include "calls/media/media_connection.hpp"
#include "calls/media/rtc_session.hpp"
#include "core/api/http_transport.hpp"
#include "core/base/clock.hpp"
#include "core/base/random.hpp"
#include "core/base/signal.hpp"

namespace media {

// What a peer object is made with; everything referred to outlives it.
struct PeerContext {
  asio::any_io_executor executor;
  base::Clock& clock;
  base::Random& random;
  boost::asio::ssl::context& tls;
  BrokerSettings broker;
  RtcSessionFactory sessions;
};

struct PeerError {
  std::string type;  // "server-error", "invalid-key", "unavailable-id", "socket-error", "network", "peer-unavailable"
  std::string message;
};

inline constexpr base::Millis kHeartbeatInterval{5000};

// The client of the peer broker: one per call screen. It asks the broker for an id, opens its
// socket, and carries the offers, answers and candidates of its media connections, each routed by
// its connection id. Frames for a connection that does not exist yet are held and replayed when it
// is made; frames sent before the socket is open wait for it. Everything runs on the core thread.
class Peer : public std::enable_shared_from_this<Peer> {
 public:
  // Starts at once: the id request goes out when the caller's handler has returned, so handlers set
  // right after creation see every event.
  static std::shared_ptr<Peer> create(PeerContext context);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Event "open": the broker registered the own id.
  void onOpen(std::function<void(const std::string& id)> handler) { openHandler_ = std::move(handler); }
  // Event "call": another peer dialled this one.
  void onCall(std::function<void(std::shared_ptr<MediaConnection>)> handler) { callHandler_ = std::move(handler); }
  void onError(std::function<void(const PeerError&)> handler) { errorHandler_ = std::move(handler); }
  // The socket was lost after it opened; the media connections go on.
  void onDisconnected(std::function<void()> handler) { disconnectedHandler_ = std::move(handler); }
  void onClose(std::function<void()> handler) { closeHandler_ = std::move(handler); }

  // Dials `peerId`, sending `stream`. Null once the peer is destroyed.
  std::shared_ptr<MediaConnection> call(const std::string& peerId, std::shared_ptr<MediaStream> stream,
                                        boost::json::value metadata = nullptr);
  // Tells the peers it had connections with that it leaves, closes every connection, stops every
  // track they sent or received and closes the socket. Also what an abort ends with.
  void destroy();

  const std::string& id() const { return id_; }
  bool open() const { return open_; }
  bool destroyed() const { return destroyed_; }
  bool disconnected() const { return disconnected_; }
  std::vector<std::shared_ptr<MediaConnection>> connections() const;

  // For media connections.
  void sendFrame(std::string_view type, const std::string& dst, const boost::json::value& payload);
  void forget(const MediaConnection& connection);

 private:
  explicit Peer(PeerContext context);

  asio::awaitable<void> run(std::shared_ptr<Peer> self);
  asio::awaitable<bool> requestId();
  static asio::awaitable<void> heartbeat(std::weak_ptr<Peer> weak, base::Clock& clock, base::Signal* socketUp);
  void openSocket();
  void socketOpened();
  void socketEnded(const std::string& failure);
  void handleMessage(const std::string& text);
  void handleOffer(const BrokerFrame& frame);
  void route(const BrokerFrame& frame);
  void closeConnectionsWith(const std::string& peerId);
  void abort(const std::string& type, const std::string& message);
  void emitError(const std::string& type, const std::string& message);
  std::string idTarget();
  std::string socketTarget();

  PeerContext context_;
  api::HttpTransport transport_;
  std::string token_;
  std::string id_;
  bool open_ = false;
  bool destroyed_ = false;
  bool disconnected_ = false;
  base::Signal lifetime_;
  base::Signal socketUp_;
  std::shared_ptr<class BrokerSocket> socket_;
  std::deque<std::string> queued_;
  std::map<std::string, std::shared_ptr<MediaConnection>> connections_;
  std::map<std::string, std::vector<BrokerFrame>> held_;

  std::function<void(const std::string&)> openHandler_;
  std::function<void(std::shared_ptr<MediaConnection>)> callHandler_;
  std::function<void(const PeerError&)> errorHandler_;
  std::function<void()> disconnectedHandler_;
  std::function<void()> closeHandler_;
};

inline constexpr std::size_t kPeerTokenLength = 16;
inline constexpr std::size_t kConnectionTokenLength = 16;

}  // namespace media
