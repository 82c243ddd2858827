#include "core/api/server_choice.hpp"

#include "core/api/http_transport.hpp"
#include "core/api/request_error.hpp"
#include "core/log/debug_log.hpp"

namespace api {

namespace {
constexpr base::Millis kHealthCheckTimeout{3000};
constexpr const char* kHealthCheckPath = "/api-general/utils/v1/health-check/";
}  // namespace

ServerChooser::ServerChooser(HttpTransport& transport, std::vector<std::string> hosts)
    : transport_(transport), hosts_(std::move(hosts)) {}

asio::awaitable<std::optional<std::string>> ServerChooser::choose(base::Signal* signal) {
  if (!cached_.empty()) co_return cached_;
  for (const auto& host : hosts_) {
    bool available = false;
    try {
      HttpRequest request;
      request.endpoint = parseEndpoint(host);
      request.target = kHealthCheckPath;
      auto answer = co_await transport_.send(std::move(request), signal, kHealthCheckTimeout);
      if (!answer) co_return std::nullopt;
      available = answer->status == 200;
    } catch (const RequestError&) {
      available = false;
    }
    logging::debugLog(boost::json::value("Server " + host + (available ? " is available" : " is not available")));
    if (!available) continue;
    // Another call may have filled the cache while this one probed; the first to succeed wins.
    if (cached_.empty()) cached_ = host;
    co_return cached_;
  }
  throw RequestError(0, nullptr, kNoServerMessage);
}

}  // namespace api
