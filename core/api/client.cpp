/*
 * Sends requests to the service through the gateway's transport and turns the replies into answers
 * or RequestErrors. sendRaw encodes the body once, then loops: each pass builds headers for the
 * service kind and sends; a 5xx to a general or guest client picks a new API server and repeats,
 * and a first 401 refreshes tokens and repeats. send, get and post build on sendRaw, parsing the
 * body as JSON. Cancellation at any wait ends the call with no value rather than an exception;
 * host_ and accessToken_ may change across repeats and stay changed.
 */
#include "core/api/client.hpp"

#include <memory>

#include <boost/json/serialize.hpp>

#include "core/api/gateway.hpp"
#include "core/api/request_error.hpp"
#include "core/api/url.hpp"
#include "core/log/debug_log.hpp"

namespace api {

namespace {

// General and guest clients share one prefix; they differ only in whether a token is sent.
const char* prefixOf(Service service) {
  switch (service) {
    case Service::General:
    case Service::Guest: return "/api-general";
    case Service::Storage: return "/api-sfs";
    case Service::Ipfs: return "/api-dfs";
  }
  // Reached only for a value outside the enum.
  return "";
}

// Only general and guest clients get a new server on 5xx, and they always send a JSON content
// type.
bool choosesServer(Service service) { return service == Service::General || service == Service::Guest; }

bool carriesToken(Service service) { return service != Service::Guest; }

// An error answer's body as the caller sees it: JSON when it is, else its text.
boost::json::value errorBody(int status, const std::string& body) {
  // A body that is not JSON comes back as the text that notJson keeps, at most 4096 characters,
  // instead of a parse failure.
  try {
    return parseAnswerBody(status, body);
  } catch (const RequestError& error) {
    return error.body();
  }
}

struct Encoded {
  std::string contentType;
  std::string body;
};

// The storage clients send forms: a JSON object given to them travels as its fields.
Encoded encodeBody(Service service, Body& body, base::Random& random) {
  // No body gives an empty type, so a storage client sends no Content-Type. A non-object JSON
  // value for storage, such as an array, still goes as JSON.
  if (std::holds_alternative<std::monostate>(body)) return {};
  if (auto* form = std::get_if<Form>(&body)) {
    auto encoded = form->encode(random);
    return {std::move(encoded.contentType), std::move(encoded.body)};
  }
  auto& json = std::get<boost::json::value>(body);
  if (!choosesServer(service) && json.is_object()) {
    Form form;
    form.addFields(json.get_object());
    auto encoded = form.encode(random);
    return {std::move(encoded.contentType), std::move(encoded.body)};
  }
  return {"application/json", boost::json::serialize(json)};
}

// Returns nullopt so that each cancelled path can return it in one statement.
std::nullopt_t noteCancelled() {
  logging::debugLog("🧼 Request was cancelled, it's OK");
  return std::nullopt;
}

}  // namespace

Client::Client(Gateway& gateway, Service service, std::string host, std::optional<std::string> accessToken,
               base::Signal* signal)
    : gateway_(&gateway), service_(service), host_(std::move(host)), accessToken_(std::move(accessToken)), signal_(signal) {}

std::string Client::baseAddress() const { return "https://" + host_ + prefixOf(service_); }

asio::awaitable<std::optional<Answer>> Client::get(std::string path, const boost::json::object& query) {
  auto encoded = encodeQuery(query);
  // Joins with & when the path already has a query, so "/x?a=1" with {b: 2} becomes "/x?a=1&b=2".
  if (!encoded.empty()) path += (path.find('?') == std::string::npos ? "?" : "&") + encoded;
  co_return co_await send(Method::Get, std::move(path));
}

asio::awaitable<std::optional<RawAnswer>> Client::getRaw(std::string path, const boost::json::object& query) {
  auto encoded = encodeQuery(query);
  if (!encoded.empty()) path += (path.find('?') == std::string::npos ? "?" : "&") + encoded;
  co_return co_await sendRaw(Method::Get, std::move(path));
}

asio::awaitable<std::optional<Answer>> Client::post(std::string path, boost::json::object body) {
  co_return co_await send(Method::Post, std::move(path), boost::json::value(std::move(body)));
}

asio::awaitable<std::optional<Answer>> Client::send(Method method, std::string path, Body body) {
  auto raw = co_await sendRaw(method, std::move(path), std::move(body));
  if (!raw) co_return std::nullopt;
  // Parsed only here, on success: sendRaw has already thrown for every status outside 2xx.
  co_return Answer{raw->status, parseAnswerBody(raw->status, raw->body)};
}

asio::awaitable<std::optional<RawAnswer>> Client::sendRaw(Method method, std::string path, Body body) {
  // Encoded once, outside the loop, so every repeat sends the same bytes, form boundary included.
  auto encoded = encodeBody(service_, body, gateway_->random());
  int serverRepeats = 0;
  bool repeatedFor401 = false;
  for (;;) {
    // Checked at the start of each pass, so a repeat after 5xx or 401 stops once the caller has
    // cancelled.
    if (signal_ && signal_->cancelled()) co_return noteCancelled();
    HttpRequest request;
    request.method = method;
    // Rebuilt each pass because host_ may have moved to a new server.
    request.endpoint = parseEndpoint(host_);
    request.target = prefixOf(service_) + path;
    if (choosesServer(service_)) {
      request.headers.emplace_back("Content-type", "application/json");
    } else if (!encoded.contentType.empty()) {
      request.headers.emplace_back("Content-Type", encoded.contentType);
    }
    if (carriesToken(service_) && accessToken_) request.headers.emplace_back("Authorization", "Bearer " + *accessToken_);
    request.body = encoded.body;

    auto response = co_await gateway_->transport().send(std::move(request), signal_);
    if (!response) co_return noteCancelled();

    // With kMaxServerRepeats at 3 a general client sends at most four times; a fourth 5xx falls
    // through to the error below. The server list is cleared so choose picks afresh, and host_
    // keeps the new choice for later calls on this client.
    if (response->status >= 500 && choosesServer(service_) && serverRepeats < kMaxServerRepeats) {
      ++serverRepeats;
      gateway_->apiServers().clear();
      auto host = co_await gateway_->apiServers().choose(signal_);
      if (!host) co_return noteCancelled();
      host_ = *host;
      continue;
    }
    // One repeat per call: a second 401 falls through to the error. A guest client carries no
    // token, so it repeats without a refresh.
    if (response->status == 401 && refreshOn401_ && !repeatedFor401) {
      repeatedFor401 = true;
      if (carriesToken(service_)) {
        // The refresh, and the wait for another one, are not the caller's to cancel: the caller may
        // go meanwhile, its signal with it, and must not be touched again then.
        auto callerGone = std::make_shared<bool>(false);
        // The subscription lives until the coroutine returns, so a caller cancelling during the
        // refresh sets callerGone, which is read only after the wait.
        auto watch = signal_ ? signal_->subscribe([callerGone] { *callerGone = true; }) : base::Signal::Subscription();
        co_await gateway_->tokensRefresh();
        if (*callerGone) co_return noteCancelled();
        // If no token is stored, the old one is sent again.
        if (auto stored = gateway_->tokens().accessToken()) accessToken_ = std::move(stored);
      }
      logging::debugLog(boost::json::value("Request " + std::string(methodName(method)) + " " + path + " is going to be repeated"));
      continue;
    }
    // Anything outside 2xx, 1xx and 3xx included, throws with the body as JSON or as text.
    if (response->status < 200 || response->status >= 300) {
      throw RequestError(response->status, errorBody(response->status, response->body),
                         "Request failed with status code " + std::to_string(response->status));
    }
    co_return RawAnswer{response->status, std::move(response->body)};
  }
}

// A value outside the enum falls back to GET.
std::string_view methodName(Method method) {
  switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Patch: return "PATCH";
    case Method::Delete: return "DELETE";
  }
  return "GET";
}

}  // namespace api
