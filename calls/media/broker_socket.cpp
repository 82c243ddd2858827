#include "calls/media/broker_socket.hpp"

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

namespace media {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using boost::asio::ip::tcp;

namespace {
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
}

struct BrokerSocket::Connection {
  Connection(const asio::any_io_executor& executor, boost::asio::ssl::context& tls) : ws(executor, tls), resolver(executor) {}

  void drop() {
    resolver.cancel();
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws).socket().close(ignored);
  }

  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws;
  tcp::resolver resolver;
};

BrokerSocket::BrokerSocket(asio::any_io_executor executor, boost::asio::ssl::context& tls)
    : executor_(std::move(executor)), connection_(std::make_shared<Connection>(executor_, tls)) {}

BrokerSocket::~BrokerSocket() = default;

void BrokerSocket::start(api::Endpoint endpoint, std::string target) {
  asio::co_spawn(executor_, run(shared_from_this(), std::move(endpoint), std::move(target)), asio::detached);
}

void BrokerSocket::send(std::string frame) {
  if (closed_) return;
  outbox_.push_back(std::move(frame));
  flush();
}

void BrokerSocket::close() {
  if (closed_) return;
  closed_ = true;
  openHandler_ = nullptr;
  messageHandler_ = nullptr;
  closeHandler_ = nullptr;
  if (!open_) {
    connection_->drop();
    return;
  }
  // Frames already handed over still go out before the closing handshake.
  auto self = shared_from_this();
  asio::co_spawn(executor_, [](std::shared_ptr<BrokerSocket> self) -> asio::awaitable<void> {
    while (self->writing_) co_await asio::post(self->executor_, asio::use_awaitable);
    auto [error] = co_await self->connection_->ws.async_close(websocket::close_reason(websocket::close_code::normal), kAwait);
    if (error) self->connection_->drop();
  }(self), asio::detached);
}

asio::awaitable<void> BrokerSocket::run([[maybe_unused]] std::shared_ptr<BrokerSocket> self, api::Endpoint endpoint, std::string target) {
  auto connection = connection_;
  std::string failure;
  try {
    auto [resolveError, results] = co_await connection->resolver.async_resolve(endpoint.host, std::to_string(endpoint.port), kAwait);
    if (resolveError) throw boost::system::system_error(resolveError);
    api::prepareClientSession(connection->ws.next_layer().native_handle(), endpoint);
    auto [connectError, reached] = co_await beast::get_lowest_layer(connection->ws).async_connect(results, kAwait);
    if (connectError) throw boost::system::system_error(connectError);
    auto [tlsError] = co_await connection->ws.next_layer().async_handshake(boost::asio::ssl::stream_base::client, kAwait);
    if (tlsError) throw boost::system::system_error(tlsError);
    auto [wsError] = co_await connection->ws.async_handshake(endpoint.hostHeader(), target, kAwait);
    if (wsError) throw boost::system::system_error(wsError);
  } catch (const std::exception& error) {
    failure = error.what();
    if (failure.empty()) failure = "connection failed";
  }
  if (closed_) co_return;
  if (!failure.empty()) {
    ended(failure);
    co_return;
  }

  open_ = true;
  flush();
  // Copies: a handler may close the socket, which drops the handlers while one of them runs.
  if (auto handler = openHandler_) handler();

  beast::flat_buffer buffer;
  for (;;) {
    auto [error, read] = co_await connection->ws.async_read(buffer, kAwait);
    if (error) {
      failure = error == websocket::error::closed ? "" : error.message();
      break;
    }
    auto text = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    if (closed_) continue;
    if (auto handler = messageHandler_) handler(text);
  }
  open_ = false;
  if (!closed_) ended(failure.empty() ? "closed by the broker" : failure);
}

void BrokerSocket::ended(const std::string& failure) {
  closed_ = true;
  auto handler = std::move(closeHandler_);
  openHandler_ = nullptr;
  messageHandler_ = nullptr;
  if (handler) handler(failure);
}

void BrokerSocket::flush() {
  if (!open_ || writing_ || outbox_.empty()) return;
  writing_ = true;
  asio::co_spawn(executor_, writeLoop(shared_from_this()), asio::detached);
}

asio::awaitable<void> BrokerSocket::writeLoop([[maybe_unused]] std::shared_ptr<BrokerSocket> self) {
  while (open_ && !outbox_.empty()) {
    auto frame = std::move(outbox_.front());
    outbox_.pop_front();
    connection_->ws.text(true);
    auto [error, written] = co_await connection_->ws.async_write(boost::asio::buffer(frame), kAwait);
    if (error) break;
  }
  writing_ = false;
}

}  // namespace media
