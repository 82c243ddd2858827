/*
 * Connects this client to the peer broker and carries media connections over it. create spawns
 * run, which fetches an ID over HTTP and then opens the broker socket. Frames sent before the
 * socket is open wait in queued_ and go out when it opens, after which a heartbeat runs until the
 * socket ends. Offers create or feed incoming MediaConnections, and answers and candidates are
 * routed by connectionId. Frames for a connection not yet known wait in held_ until call or an
 * offer makes it. Fatal errors go through abort to destroy, which sends each remote peer a leave,
 * closes every connection and its local stream, and fires the close handler once.
 */
#include "calls/media/peer.hpp"

#include <cstdio>
#include <set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>

#include "calls/media/broker_socket.hpp"
#include "core/api/url.hpp"
#include "core/log/debug_log.hpp"

namespace media {

namespace json = boost::json;

namespace {

constexpr const char* kConnectionPrefix = "mc_";

// " abc\n" gives "abc"; text made only of blanks gives an empty string.
std::string trimmed(std::string text) {
  const char* blanks = " \t\r\n";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// The path the broker serves under, ending in "/".
std::string basePath(const std::string& path) {
  // "" gives "/", "broker" gives "/broker/", and "/x/" is kept as it is.
  std::string out = path.empty() || path.front() != '/' ? "/" + path : path;
  if (out.back() != '/') out.push_back('/');
  return out;
}

}  // namespace

std::shared_ptr<Peer> Peer::create(PeerContext context) {
  std::shared_ptr<Peer> peer(new Peer(std::move(context)));
  // run holds a strong pointer, so the peer lives at least until the ID request and socket setup
  // are done.
  asio::co_spawn(peer->context_.executor, peer->run(peer), asio::detached);
  return peer;
}

Peer::Peer(PeerContext context)
    : context_(std::move(context)),
      transport_(context_.executor, context_.tls, context_.clock),
      token_(context_.random.token(kPeerTokenLength)) {}

Peer::~Peer() {
  // Cancels the pending ID request and the heartbeat before closing the socket.
  lifetime_.cancel();
  socketUp_.cancel();
  if (socket_) socket_->close();
}

std::string Peer::idTarget() {
  // The milliseconds are followed directly by the random fraction: 1234 ms and 0.25 give
  // "ts=12340.25".
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(context_.clock.wallNow().time_since_epoch()).count();
  char fraction[32];
  std::snprintf(fraction, sizeof fraction, "%.16g", context_.random.uniform());
  return basePath(context_.broker.path) + api::encodePathSegment(context_.broker.key) + "/id?ts=" +
         std::to_string(millis) + fraction + "&version=" + api::encodeQueryComponent(context_.broker.version);
}

std::string Peer::socketTarget() {
  // Carries id_, so it is only valid after requestId has succeeded.
  return basePath(context_.broker.path) + api::encodePathSegment(context_.broker.socketName) +
         "?key=" + api::encodeQueryComponent(context_.broker.key) + "&id=" + api::encodeQueryComponent(id_) +
         "&token=" + api::encodeQueryComponent(token_) + "&version=" + api::encodeQueryComponent(context_.broker.version);
}

asio::awaitable<void> Peer::run([[maybe_unused]] std::shared_ptr<Peer> self) {
  // Resumes through the executor's queue before doing any work, and stops if destroy ran in the
  // meantime.
  co_await asio::post(context_.executor, asio::use_awaitable);
  if (destroyed_) co_return;
  const bool known = co_await requestId();
  if (known) openSocket();
}

asio::awaitable<bool> Peer::requestId() {
  if (context_.broker.host.empty()) {
    abort("server-error", "No peer broker is configured");
    co_return false;
  }
  api::HttpRequest request;
  std::optional<api::HttpResponse> response;
  try {
    request.endpoint = api::parseEndpoint(context_.broker.host);
    request.target = idTarget();
    // lifetime_ lets destroy and the destructor cancel the request; a cancelled request yields no
    // response and ends quietly.
    response = co_await transport_.send(std::move(request), &lifetime_);
  } catch (const std::exception& error) {
    // A failed endpoint parse or transport error becomes a server-error abort, unless the peer is
    // already destroyed.
    if (!destroyed_) abort("server-error", std::string("Could not get an ID from the server: ") + error.what());
    co_return false;
  }
  if (!response || destroyed_) co_return false;
  if (response->status != 200) {
    abort("server-error", "Could not get an ID from the server (status " + std::to_string(response->status) + ")");
    co_return false;
  }
  id_ = trimmed(response->body);
  if (id_.empty()) {
    abort("server-error", "The server gave an empty ID");
    co_return false;
  }
  co_return true;
}

void Peer::openSocket() {
  // Each socket callback holds the peer weakly, so the socket never keeps it alive.
  socket_ = std::make_shared<BrokerSocket>(context_.executor, context_.tls);
  std::weak_ptr<Peer> weak = weak_from_this();
  socket_->onOpen([weak] {
    if (auto self = weak.lock()) self->socketOpened();
  });
  socket_->onMessage([weak](const std::string& text) {
    if (auto self = weak.lock()) self->handleMessage(text);
  });
  socket_->onClose([weak](const std::string& failure) {
    if (auto self = weak.lock()) self->socketEnded(failure);
  });
  socket_->start(api::parseEndpoint(context_.broker.host), socketTarget());
}

void Peer::socketOpened() {
  while (!queued_.empty()) {
    // Queued frames go out in the order they were sent, before the first heartbeat.
    socket_->send(std::move(queued_.front()));
    queued_.pop_front();
  }
  asio::co_spawn(context_.executor, heartbeat(weak_from_this(), context_.clock, &socketUp_), asio::detached);
}

// Holds the peer weakly: a peer nobody holds any more ends, and its heartbeat with it.
asio::awaitable<void> Peer::heartbeat(std::weak_ptr<Peer> weak, base::Clock& clock, base::Signal* socketUp) {
  for (;;) {
    // A sleep that answers false ends the loop, as does a peer or socket that is gone.
    const bool due = co_await clock.sleep(kHeartbeatInterval, socketUp);
    auto self = weak.lock();
    // socketUp_ is checked again because it may have been cancelled while the peer was being
    // locked.
    if (!due || !self || self->socketUp_.cancelled() || !self->socket_) break;
    self->socket_->send(heartbeatFrame());
  }
}

void Peer::socketEnded(const std::string& failure) {
  socketUp_.cancel();
  if (destroyed_) return;
  // open_ is set only by the broker's open frame. A socket that ends before that frame is fatal;
  // after it, the peer stays alive and reports a disconnect.
  if (!open_) {
    abort("socket-error", "Could not open the broker socket: " + failure);
    return;
  }
  open_ = false;
  disconnected_ = true;
  emitError("network", "Lost the connection to the broker: " + failure);
  auto handler = disconnectedHandler_;
  // destroyed_ is checked again because the error handler may have destroyed the peer.
  if (handler && !destroyed_) handler();
}

void Peer::handleMessage(const std::string& text) {
  if (destroyed_) return;
  auto frame = parseFrame(text);
  if (!frame) {
    // Only the first 200 characters of the frame go into the log.
    logging::debugLog(json::value("The broker sent a frame that is not one: " + text.substr(0, 200)));
    return;
  }
  const auto& type = frame->type;
  if (type == frame::kOpen) {
    open_ = true;
    auto handler = openHandler_;
    if (handler) handler(id_);
  } else if (type == frame::kError) {
    abort("server-error", textField(frame->payload, "msg"));
  } else if (type == frame::kIdTaken) {
    abort("unavailable-id", "ID \"" + id_ + "\" is taken");
  } else if (type == frame::kInvalidKey) {
    abort("invalid-key", "The broker refused the server key");
  } else if (type == frame::kLeave) {
    // A leave closes every connection to that peer. An expire also reports the peer as unavailable
    // first.
    closeConnectionsWith(frame->src);
  } else if (type == frame::kExpire) {
    emitError("peer-unavailable", "Could not connect to peer " + frame->src);
    closeConnectionsWith(frame->src);
  } else if (type == frame::kOffer) {
    handleOffer(*frame);
  } else if (type == frame::kAnswer || type == frame::kCandidate) {
    route(*frame);
  }
}

void Peer::handleOffer(const BrokerFrame& frame) {
  const auto connectionId = textField(frame.payload, "connectionId");
  // Only media offers that name a connection are taken.
  if (connectionId.empty() || textField(frame.payload, "type") != "media") return;
  if (auto found = connections_.find(connectionId); found != connections_.end()) {
    // A repeated offer goes to its existing connection, which ignores a second offer.
    found->second->handleFrame(frame);
    return;
  }
  json::value metadata = nullptr;
  // Metadata is copied when present; otherwise it is JSON null.
  if (const auto* fields = frame.payload.if_object(); fields && fields->contains("metadata")) metadata = fields->at("metadata");
  auto connection = std::make_shared<MediaConnection>(weak_from_this(), context_.sessions, MediaConnection::Direction::Incoming,
                                                      frame.src, connectionId, std::move(metadata));
  // The connection is registered before frames reach it, so frames routed later find it.
  connections_[connectionId] = connection;
  // The offer is handled first, so candidates that were held before it are queued by the
  // connection until its remote description is set.
  connection->handleFrame(frame);
  if (auto waiting = held_.find(connectionId); waiting != held_.end()) {
    auto frames = std::move(waiting->second);
    held_.erase(waiting);
    for (const auto& early : frames) connection->handleFrame(early);
  }
  auto handler = callHandler_;
  // The call handler hears of the connection last, once it holds the offer and is ready for
  // answer.
  if (handler) handler(connection);
}

void Peer::route(const BrokerFrame& frame) {
  const auto connectionId = textField(frame.payload, "connectionId");
  if (connectionId.empty()) return;
  if (auto found = connections_.find(connectionId); found != connections_.end()) {
    found->second->handleFrame(frame);
    return;
  }
  // A frame for an unknown connection is kept, so an answer or candidate that outruns its offer is
  // not lost.
  held_[connectionId].push_back(frame);
}

std::shared_ptr<MediaConnection> Peer::call(const std::string& peerId, std::shared_ptr<MediaStream> stream,
                                            json::value metadata) {
  if (destroyed_) return nullptr;
  const auto connectionId = kConnectionPrefix + context_.random.token(kConnectionTokenLength);
  auto connection = std::make_shared<MediaConnection>(weak_from_this(), context_.sessions, MediaConnection::Direction::Outgoing,
                                                      peerId, connectionId, std::move(metadata));
  connections_[connectionId] = connection;
  // The session exists before any held frames are replayed to it.
  connection->start(std::move(stream));
  if (auto waiting = held_.find(connectionId); waiting != held_.end()) {
    auto frames = std::move(waiting->second);
    held_.erase(waiting);
    for (const auto& early : frames) connection->handleFrame(early);
  }
  return connection;
}

void Peer::sendFrame(std::string_view type, const std::string& dst, const json::value& payload) {
  if (destroyed_) return;
  auto text = encodeFrame(type, dst, payload);
  // Sends now when the socket is open; otherwise the frame waits for socketOpened.
  if (socket_ && socket_->isOpen()) {
    socket_->send(std::move(text));
    return;
  }
  queued_.push_back(std::move(text));
}

void Peer::forget(const MediaConnection& connection) {
  auto found = connections_.find(connection.connectionId());
  // Erases only when the entry is this very object, so another connection under the same id stays.
  if (found != connections_.end() && found->second.get() == &connection) connections_.erase(found);
}

std::vector<std::shared_ptr<MediaConnection>> Peer::connections() const {
  std::vector<std::shared_ptr<MediaConnection>> out;
  for (const auto& [id, connection] : connections_) out.push_back(connection);
  return out;
}

void Peer::closeConnectionsWith(const std::string& peerId) {
  // Connections are collected first because close calls forget, which erases from connections_.
  std::vector<std::shared_ptr<MediaConnection>> leaving;
  for (const auto& [id, connection] : connections_) {
    if (connection->peer() == peerId) leaving.push_back(connection);
  }
  for (const auto& connection : leaving) connection->close();
}

void Peer::emitError(const std::string& type, const std::string& message) {
  logging::debugLog(json::value("Peer error " + type + ": " + message));
  auto handler = errorHandler_;
  if (handler) handler({type, message});
}

void Peer::abort(const std::string& type, const std::string& message) {
  if (destroyed_) return;
  emitError(type, message);
  destroy();
}

void Peer::destroy() {
  if (destroyed_) return;
  // self keeps the peer alive while closing connections and running handlers that may drop its
  // last owners.
  auto self = shared_from_this();
  destroyed_ = true;
  open_ = false;
  lifetime_.cancel();
  socketUp_.cancel();

  // A set sends one leave per remote peer: three connections to two peers give two frames.
  std::set<std::string> peers;
  for (const auto& [id, connection] : connections_) peers.insert(connection->peer());
  if (socket_ && socket_->isOpen()) {
    for (const auto& peer : peers) socket_->send(encodeFrame(frame::kLeave, peer, nullptr));
  }
  // Iterates over a copy because close erases entries. Unlike MediaConnection::close, the local
  // stream is stopped too.
  for (const auto& connection : connections()) {
    auto local = connection->localStream();
    connection->close();
    if (local) local->stop();
  }
  held_.clear();
  queued_.clear();
  if (socket_) socket_->close();

  // The close handler is moved out so it runs once. The other handlers are dropped before it runs,
  // so nothing reaches them afterwards.
  auto handler = std::move(closeHandler_);
  openHandler_ = nullptr;
  callHandler_ = nullptr;
  errorHandler_ = nullptr;
  disconnectedHandler_ = nullptr;
  if (handler) handler();
}

}  // namespace media
