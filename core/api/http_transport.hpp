#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>

#include "core/api/method.hpp"
#include "core/api/url.hpp"
#include "core/base/clock.hpp"
#include "core/base/signal.hpp"

namespace api {

struct HttpRequest {
  Method method = Method::Get;
  Endpoint endpoint;
  std::string target;  // path and query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct HttpResponse {
  int status = 0;
  std::string contentType;
  std::string body;
};

// Answers larger than this are refused rather than held in memory.
inline constexpr std::size_t kMaxAnswerBytes = 64u * 1024 * 1024;

// HTTPS over kept-alive connections, reused per host. A request ends one of three ways: with an
// answer (any status), with no value when its signal was cancelled, or with a RequestError when no
// complete answer arrived (refused, TLS failure, time-out, truncated, oversized).
class HttpTransport {
 public:
  HttpTransport(asio::any_io_executor executor, boost::asio::ssl::context& tls, base::Clock& clock);
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // `timeout` runs on the clock, so tests drive it with a manual clock.
  asio::awaitable<std::optional<HttpResponse>> send(HttpRequest request, base::Signal* signal,
                                                    std::optional<base::Millis> timeout = std::nullopt);

  asio::any_io_executor executor() const { return executor_; }
  boost::asio::ssl::context& tls() { return tls_; }
  base::Clock& clock() { return clock_; }
  // Connections opened so far, and those of them that resumed an earlier TLS session, for tests
  // and benchmarks of connection reuse.
  std::size_t connectionsOpened() const { return opened_; }
  std::size_t connectionsResumed() const { return resumed_; }

 private:
  struct Connection;
  struct Exchange;

  static asio::awaitable<void> expireAfter(base::Clock& clock, base::Millis timeout, std::shared_ptr<base::Signal> done,
                                           std::shared_ptr<Exchange> exchange);
  asio::awaitable<std::shared_ptr<Connection>> connect(const Endpoint& endpoint, Exchange& exchange);
  std::shared_ptr<Connection> takeIdle(const std::string& key);
  void keepIdle(const std::string& key, std::shared_ptr<Connection> connection);

  asio::any_io_executor executor_;
  boost::asio::ssl::context& tls_;
  base::Clock& clock_;
  std::map<std::string, std::vector<std::shared_ptr<Connection>>> idle_;
  std::size_t opened_ = 0;
  std::size_t resumed_ = 0;
};

}  // namespace api
