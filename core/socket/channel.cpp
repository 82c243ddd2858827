/*
 * Runs one WSS channel as a reconnect loop. run waits the growing delay from delayFor, then
 * connectOnce makes a fresh Connection and races resolving, the TCP connect and the TLS and
 * WebSocket handshakes against a four-second timer. On success it hands queued frames and the
 * authentication frame to flush and writeLoop, then reads until the socket ends. Each connection
 * owns two one-shot signals that stop its own timers, while lifetime_ and closed_, both set only
 * by close, stop the loop. A failed attempt calls the close handler and then the error handlers;
 * every loss of an open connection calls the close handler.
 */
#include "core/socket/channel.hpp"

#include <cmath>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/api/tls.hpp"
#include "core/api/url.hpp"
#include "core/log/debug_log.hpp"

namespace realtime {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using boost::asio::ip::tcp;

namespace {
// Completions come back as (error, result) tuples instead of throwing, so each step checks its own
// error.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
}

// One attempt's socket and state. connectOnce, the timers, writeLoop and close each hold a
// shared_ptr to it, so it outlives current_ being reset.
struct Channel::Connection {
  Connection(const asio::any_io_executor& executor, boost::asio::ssl::context& tls) : ws(executor, tls), resolver(executor) {}

  // Abandons the connection wherever it is: resolving, connecting, in a handshake or open.
  void drop() {
    // Cancelling the resolver and closing the socket makes whichever operation is pending complete
    // with an error, which ends connectOnce's try block or its read loop.
    resolver.cancel();
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws).socket().close(ignored);
  }

  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
  tcp::resolver resolver;
  // Frames waiting for writeLoop; the writing flag keeps to one write in flight.
  std::deque<std::string> outbox;
  bool writing = false;
  bool open = false;
  bool timedOut = false;
  // Each is only ever cancelled, never renewed, so a timer that starts late still sees it.
  base::Signal settled;  // the attempt opened or failed: stops the connection time-out
  base::Signal ended;    // the connection is gone: stops the uptime timer
};

Channel::Channel(asio::any_io_executor executor, boost::asio::ssl::context& tls, base::Clock& clock, Options options)
    : executor_(std::move(executor)), tls_(tls), clock_(clock), options_(std::move(options)) {}

Channel::~Channel() = default;

// Only the first call does anything. shared_from_this requires the channel to be owned by a
// shared_ptr.
void Channel::start() {
  if (state_ != State::Idle) return;
  state_ = State::Connecting;
  asio::co_spawn(executor_, run(shared_from_this()), asio::detached);
}

base::Millis Channel::delayFor(int attempt) const {
  // Attempt 0, the first connection, has no wait. Otherwise the delay is shortest ×
  // 1.3^(attempt−1), rounded and capped. With 2500 ms, attempt 3 gives 2500 × 1.69 = 4225 ms,
  // attempt 6 gives 9282 ms and attempt 7 hits the 10000 ms cap.
  if (attempt <= 0) return base::Millis(0);
  double delay = options_.shortestDelayMs * std::pow(kDelayGrowth, attempt - 1);
  return std::min(base::Millis(std::llround(delay)), kLongestDelay);
}

void Channel::send(std::string frame) {
  // While no connection is open the frame waits in queued_, which connectOnce moves into the next
  // connection's outbox ahead of the authentication frame.
  if (!current_ || !current_->open) {
    queued_.push_back(std::move(frame));
    return;
  }
  current_->outbox.push_back(std::move(frame));
  flush(current_);
}

void Channel::close() {
  // Repeated calls do nothing. Cancelling lifetime_ ends a reconnect wait in run. A connection
  // that is still connecting is dropped outright; an open one gets a normal close handshake.
  if (closed_) return;
  closed_ = true;
  logging::debugLog(boost::json::value("Channel " + options_.name + " closed by its owner"));
  lifetime_.cancel();
  if (!current_) return;
  if (!current_->open) {
    current_->drop();
    return;
  }
  // The coroutine holds the connection, so it survives current_ being reset when the read loop
  // ends. If the close handshake fails the socket is dropped so that the read still ends.
  asio::co_spawn(executor_, [](std::shared_ptr<Connection> connection) -> asio::awaitable<void> {
    auto [error] = co_await connection->ws.async_close(websocket::close_reason(websocket::close_code::normal), kAwait);
    if (error) connection->drop();
  }(current_), asio::detached);
}

// `self` keeps the channel alive for as long as it may reconnect, whoever else still holds it.
asio::awaitable<void> Channel::run([[maybe_unused]] std::shared_ptr<Channel> self) {
  // Lets the code that made the channel finish (and set its handlers) before anything can arrive.
  co_await asio::post(executor_, asio::use_awaitable);
  // attempt_ starts at -1, so the first pass uses attempt 0 and connects at once.
  while (!closed_) {
    ++attempt_;
    auto delay = delayFor(attempt_);
    if (delay.count() > 0) {
      state_ = State::Waiting;
      logging::debugLog(boost::json::value("Channel " + options_.name + " reconnects in " + std::to_string(delay.count()) + " ms"));
      const bool waited = co_await clock_.sleep(delay, &lifetime_);
      // false means close cancelled the wait. closed_ is checked again because close may have run
      // while the wait completed.
      if (!waited) break;
      if (closed_) break;
    }
    state_ = State::Connecting;
    // Returns once this connection has failed or closed, and the loop then tries again.
    co_await connectOnce();
  }
  state_ = State::Closed;
}

void Channel::failed(const std::string& event, bool timedOut) {
  // A failed attempt closes (with reason "timeout" after a time-out), then reports the error.
  if (closeHandler_) closeHandler_({1000, timedOut ? "timeout" : ""});
  // Consumers see the close first, then the factory reacts by clearing its server, then the
  // consumer's error handler runs, as the time-out test records.
  if (factoryErrorHandler_) factoryErrorHandler_(event);
  if (errorHandler_) errorHandler_(event);
}

asio::awaitable<void> Channel::connectOnce() {
  // A fresh Connection for every attempt; current_ is what lets send and close reach it.
  auto connection = std::make_shared<Connection>(executor_, tls_);
  current_ = connection;
  auto self = shared_from_this();
  logging::debugLog(boost::json::value("Channel " + options_.name + " connecting to " + url()));

  // The connection time-out. Unless settled is cancelled within four seconds, it marks timedOut
  // and drops the socket, which fails whichever step is pending.
  asio::co_spawn(executor_, [](base::Clock& clock, std::shared_ptr<Connection> connection) -> asio::awaitable<void> {
    const bool expired = co_await clock.sleep(kConnectionTimeout, &connection->settled);
    // A wait cancelled just as it fell due still counts as cancelled.
    if (!expired || connection->settled.cancelled()) co_return;
    connection->timedOut = true;
    connection->drop();
  }(clock_, connection), asio::detached);

  std::string failure;
  try {
    auto endpoint = api::parseEndpoint(options_.host);
    auto [resolveError, results] =
        co_await connection->resolver.async_resolve(endpoint.host, std::to_string(endpoint.port), kAwait);
    if (resolveError) throw boost::system::system_error(resolveError);
    api::prepareClientSession(connection->ws.next_layer().native_handle(), endpoint);
    auto [connectError, reached] = co_await beast::get_lowest_layer(connection->ws).async_connect(results, kAwait);
    if (connectError) throw boost::system::system_error(connectError);
    auto [tlsError] = co_await connection->ws.next_layer().async_handshake(boost::asio::ssl::stream_base::client, kAwait);
    if (tlsError) throw boost::system::system_error(tlsError);
    auto [wsError] = co_await connection->ws.async_handshake(endpoint.hostHeader(), "/ws/" + options_.name + "/", kAwait);
    if (wsError) throw boost::system::system_error(wsError);
  } catch (const std::exception& error) {
    failure = error.what();
    // An empty failure text means success below, so an exception with an empty what() still needs
    // a text.
    if (failure.empty()) failure = "connection failed";
  }
  // Stops the time-out timer however the attempt ended.
  connection->settled.cancel();
  if (!failure.empty()) {
    connection->ended.cancel();
    current_.reset();
    // After close, a failed attempt reports nothing to the handlers.
    if (closed_) co_return;
    // The time-out's drop surfaces as a socket error, and the event names it "timeout" instead.
    if (connection->timedOut) failure = "timeout";
    logging::debugLog(boost::json::value("Channel " + options_.name + " could not connect: " + failure));
    failed(failure, connection->timedOut);
    co_return;
  }

  connection->open = true;
  state_ = State::Open;
  logging::debugLog(boost::json::value("Channel " + options_.name + " open"));
  asio::co_spawn(executor_, [](base::Clock& clock, std::shared_ptr<Channel> channel,
                               std::shared_ptr<Connection> connection) -> asio::awaitable<void> {
    // After five seconds up with ended still uncancelled, attempt_ goes back to 0, so the next
    // reconnect waits only the shortest delay. Holding the channel keeps it alive for this timer.
    const bool stayedUp = co_await clock.sleep(kEstablishedAfter, &connection->ended);
    if (!stayedUp || connection->ended.cancelled()) co_return;
    channel->attempt_ = 0;
  }(clock_, self, connection), asio::detached);

  // Queued frames move over in order, ahead of the authentication frame.
  while (!queued_.empty()) {
    connection->outbox.push_back(std::move(queued_.front()));
    queued_.pop_front();
  }
  if (options_.authFrame) connection->outbox.push_back(*options_.authFrame);
  flush(connection);
  // The open handler runs after the writes are queued, so a frame sent from it goes out after the
  // authentication frame.
  if (openHandler_) openHandler_();

  beast::flat_buffer buffer;
  boost::system::error_code readError;
  for (;;) {
    auto [error, read] = co_await connection->ws.async_read(buffer, kAwait);
    if (error) {
      readError = error;
      break;
    }
    auto text = beast::buffers_to_string(buffer.data());
    // Consuming the whole buffer keeps the next read from appending to this message.
    buffer.consume(buffer.size());
    if (messageHandler_) messageHandler_(text);
  }
  connection->open = false;
  connection->ended.cancel();
  current_.reset();

  // 1006 remains for any loss that was neither asked for through close nor announced by a close
  // frame from the server.
  CloseEvent event{1006, ""};
  if (closed_) {
    // The owner's close: what it asked for, whether or not the server's answer made it back.
    event.code = 1000;
  } else if (readError == websocket::error::closed) {
    event.code = connection->ws.reason().code;
    event.reason = std::string(connection->ws.reason().reason.c_str());
  }
  logging::debugLog(boost::json::value("Channel " + options_.name + " closed with code " + std::to_string(event.code)));
  if (closeHandler_) closeHandler_(event);
}

void Channel::flush(const std::shared_ptr<Connection>& connection) {
  // writing keeps one writeLoop per connection, since a WebSocket stream allows only one
  // outstanding write.
  if (connection->writing || connection->outbox.empty()) return;
  connection->writing = true;
  asio::co_spawn(executor_, writeLoop(connection), asio::detached);
}

asio::awaitable<void> Channel::writeLoop(std::shared_ptr<Connection> connection) {
  // Stops once the connection is no longer open or a write fails; frames left in this outbox are
  // not moved anywhere else.
  while (connection->open && !connection->outbox.empty()) {
    auto frame = std::move(connection->outbox.front());
    connection->outbox.pop_front();
    connection->ws.text(true);
    auto [error, written] = co_await connection->ws.async_write(boost::asio::buffer(frame), kAwait);
    if (error) break;
  }
  connection->writing = false;
}

}  // namespace realtime
