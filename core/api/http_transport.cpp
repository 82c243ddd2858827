#include "core/api/http_transport.hpp"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "core/api/request_error.hpp"
#include "core/api/tls.hpp"

namespace api {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::asio::ip::tcp;

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kIdlePerHost = 6;
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
// Beast reads into the buffer's free room, never less than 512 bytes and never more than 64 KiB.
// A buffer left at its first 512 bytes keeps every read that small (a 3 MB history in 6,000 reads,
// each a trip through TLS and the loop); with room for a whole TLS record a read takes one.
constexpr std::size_t kReadRoom = 64 * 1024;

// An answer's body as text. Beast's string body zero-fills the room for each piece it is given
// before copying the piece in: for a history of megabytes, a second pass over every byte.
// This one appends into the room reserved for the announced length.
struct AnswerBody {
  using value_type = std::string;

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, boost::system::error_code& error) {
      if (length) {
        if (*length > body_.max_size()) {
          error = http::error::buffer_overflow;
          return;
        }
        body_.reserve(static_cast<std::size_t>(*length));
      }
      error = {};
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::system::error_code& error) {
      const auto size = beast::buffer_bytes(buffers);
      if (size > body_.max_size() - body_.size()) {
        error = http::error::buffer_overflow;
        return 0;
      }
      for (const auto buffer : beast::buffers_range_ref(buffers)) {
        body_.append(static_cast<const char*>(buffer.data()), buffer.size());
      }
      error = {};
      return size;
    }

    void finish(boost::system::error_code& error) { error = {}; }

   private:
    value_type& body_;
  };
};

http::verb verbOf(Method method) {
  switch (method) {
    case Method::Get: return http::verb::get;
    case Method::Post: return http::verb::post;
    case Method::Put: return http::verb::put;
    case Method::Patch: return http::verb::patch;
    case Method::Delete: return http::verb::delete_;
  }
  return http::verb::get;
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

http::request<http::string_body> buildRequest(HttpRequest& request) {
  http::request<http::string_body> out{verbOf(request.method), request.target, 11};
  out.set(http::field::host, request.endpoint.hostHeader());
  out.set(http::field::user_agent, "tessary");
  for (auto& [name, value] : request.headers) {
    // A header value is never allowed to start a header of its own.
    if (hasLineBreak(name) || hasLineBreak(value)) throw RequestError(0, nullptr, "Header " + name + " holds a line break");
    out.set(name, value);
  }
  out.body() = std::move(request.body);
  out.keep_alive(true);
  out.prepare_payload();
  return out;
}

std::string tlsFailureText(SSL* session, const boost::system::error_code& error) {
  long verify = SSL_get_verify_result(session);
  if (verify != X509_V_OK) return std::string("certificate not accepted: ") + X509_verify_cert_error_string(verify);
  return error.message();
}

bool isCutShort(const boost::system::error_code& error) {
  return error == http::error::partial_message || error == http::error::end_of_stream ||
         error == boost::asio::ssl::error::stream_truncated || error == boost::asio::error::eof ||
         error == boost::asio::error::connection_reset;
}

}  // namespace

struct HttpTransport::Connection {
  Connection(const asio::any_io_executor& executor, boost::asio::ssl::context& tls) : stream(executor, tls) {
    buffer.reserve(kReadRoom);
  }
  beast::ssl_stream<beast::tcp_stream> stream;
  beast::flat_buffer buffer;
};

// What one send is doing right now, so that a cancellation or a time-out can stop it wherever it is.
struct HttpTransport::Exchange {
  std::shared_ptr<Connection> connection;
  tcp::resolver* resolver = nullptr;
  bool stopped = false;
  bool timedOut = false;

  void stop() {
    if (stopped) return;
    stopped = true;
    if (resolver) resolver->cancel();
    if (connection) {
      boost::system::error_code ignored;
      beast::get_lowest_layer(connection->stream).socket().close(ignored);
    }
  }
};

asio::awaitable<void> HttpTransport::expireAfter(base::Clock& clock, base::Millis timeout,
                                                 std::shared_ptr<base::Signal> done, std::shared_ptr<Exchange> exchange) {
  // g++ 12 miscompiles a co_await written inside an if condition: every wait lands in a variable first.
  const bool expired = co_await clock.sleep(timeout, done.get());
  // A wait cancelled just as it fell due still counts as cancelled.
  if (!expired || done->cancelled()) co_return;
  exchange->timedOut = true;
  exchange->stop();
}

HttpTransport::HttpTransport(asio::any_io_executor executor, boost::asio::ssl::context& tls, base::Clock& clock)
    : executor_(std::move(executor)), tls_(tls), clock_(clock) {}

HttpTransport::~HttpTransport() = default;

std::shared_ptr<HttpTransport::Connection> HttpTransport::takeIdle(const std::string& key) {
  auto found = idle_.find(key);
  if (found == idle_.end() || found->second.empty()) return nullptr;
  auto connection = std::move(found->second.back());
  found->second.pop_back();
  return connection;
}

void HttpTransport::keepIdle(const std::string& key, std::shared_ptr<Connection> connection) {
  auto& list = idle_[key];
  if (list.size() >= kIdlePerHost) return;
  list.push_back(std::move(connection));
}

asio::awaitable<std::shared_ptr<HttpTransport::Connection>> HttpTransport::connect(const Endpoint& endpoint,
                                                                                  Exchange& exchange) {
  tcp::resolver resolver(executor_);
  exchange.resolver = &resolver;
  auto [resolveError, results] = co_await resolver.async_resolve(endpoint.host, std::to_string(endpoint.port), kAwait);
  exchange.resolver = nullptr;
  if (exchange.stopped) co_return nullptr;
  if (resolveError) throw RequestError(0, nullptr, "Cannot resolve " + endpoint.host + ": " + resolveError.message());

  auto connection = std::make_shared<Connection>(executor_, tls_);
  exchange.connection = connection;
  prepareClientSession(connection->stream.native_handle(), endpoint);
  auto [connectError, ignored] = co_await beast::get_lowest_layer(connection->stream).async_connect(results, kAwait);
  if (exchange.stopped) co_return nullptr;
  if (connectError) throw RequestError(0, nullptr, "Cannot connect to " + endpoint.key() + ": " + connectError.message());
  ++opened_;

  auto [handshakeError] = co_await connection->stream.async_handshake(boost::asio::ssl::stream_base::client, kAwait);
  if (exchange.stopped) co_return nullptr;
  if (handshakeError) {
    throw RequestError(0, nullptr, "TLS with " + endpoint.key() + " failed: " +
                                       tlsFailureText(connection->stream.native_handle(), handshakeError));
  }
  if (SSL_session_reused(connection->stream.native_handle())) ++resumed_;
  co_return connection;
}

asio::awaitable<std::optional<HttpResponse>> HttpTransport::send(HttpRequest request, base::Signal* signal,
                                                                 std::optional<base::Millis> timeout) {
  if (signal && signal->cancelled()) co_return std::nullopt;
  const auto key = request.endpoint.key();
  auto wire = buildRequest(request);

  auto exchange = std::make_shared<Exchange>();
  base::Signal::Subscription cancelled;
  if (signal) cancelled = signal->subscribe([exchange] { exchange->stop(); });
  auto timerDone = std::make_shared<base::Signal>();
  if (timeout) {
    asio::co_spawn(executor_, expireAfter(clock_, *timeout, timerDone, exchange), asio::detached);
  }
  struct StopTimer {
    std::shared_ptr<base::Signal> done;
    ~StopTimer() { done->cancel(); }
  } stopTimer{timerDone};

  auto ended = [&]() -> std::optional<HttpResponse> {
    if (exchange->timedOut) throw RequestError(0, nullptr, "Request to " + key + " timed out");
    return std::nullopt;
  };

  // A kept-alive connection may have been closed by the server while it sat idle; that shows as a
  // failure before any byte of the answer, and the request then goes once more on a new connection.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto connection = attempt == 0 ? takeIdle(key) : nullptr;
    const bool reused = connection != nullptr;
    if (!connection) connection = co_await connect(request.endpoint, *exchange);
    if (exchange->stopped) co_return ended();
    exchange->connection = connection;

    auto [writeError, written] = co_await http::async_write(connection->stream, wire, kAwait);
    if (exchange->stopped) co_return ended();
    if (writeError) {
      if (reused) continue;
      throw RequestError(0, nullptr, "Request to " + key + " failed: " + writeError.message());
    }

    http::response_parser<AnswerBody> parser;
    parser.body_limit(kMaxAnswerBytes);
    parser.header_limit(kHeaderLimit);
    auto [readError, read] = co_await http::async_read(connection->stream, connection->buffer, parser, kAwait);
    if (exchange->stopped) co_return ended();
    if (readError) {
      if (reused && !parser.got_some()) continue;
      if (readError == http::error::body_limit) {
        throw RequestError(0, nullptr, "Answer from " + key + " is larger than 64 MiB");
      }
      if (parser.got_some() && isCutShort(readError)) {
        throw RequestError(0, nullptr, "Answer from " + key + " was cut short");
      }
      throw RequestError(0, nullptr, "Request to " + key + " failed: " + readError.message());
    }

    auto response = parser.release();
    HttpResponse out;
    out.status = static_cast<int>(response.result_int());
    out.contentType = std::string(response[http::field::content_type]);
    out.body = std::move(response.body());
    exchange->connection.reset();
    if (response.keep_alive()) keepIdle(key, std::move(connection));
    co_return out;
  }
  throw RequestError(0, nullptr, "Request to " + key + " failed: the connection was closed");
}

}  // namespace api
