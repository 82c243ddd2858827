// The gateway's cost over a bare Beast client on the same kept-alive TLS connection, and the
// client's JSON answer parse against Boost.JSON's own parse of the same bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/api/answer.hpp"
#include "core/api/gateway.hpp"
#include "core/api/operation.hpp"
#include "core/api/tls.hpp"
#include "devservice/service.hpp"

namespace beast = boost::beast;
namespace http = boost::beast::http;
using Seconds = std::chrono::duration<double>;

namespace {

// Each timed round sends this many GETs down each path, and the best of kRounds rounds is kept for
// each path.
constexpr int kRequests = 1000;
constexpr int kRounds = 3;
// This is the full path the double serves. The gateway op below names it without the /api-general
// part, while the bare client writes it whole; both must get 200.
constexpr const char* kPath = "/api-general/bench/v1/thing/";

// Runs one coroutine on the shared context until the context runs out of work, returns its value,
// and rethrows anything it threw. restart is needed because each earlier run left the context
// stopped.
template <typename T>
T runToEnd(asio::io_context& context, asio::awaitable<T> work) {
  std::optional<T> result;
  std::exception_ptr failure;
  asio::co_spawn(context, std::move(work), [&](std::exception_ptr error, T value) {
    failure = error;
    result = std::move(value);
  });
  context.restart();
  context.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

// Times count sequential calls. A missing or non-200 answer throws, so a time is reported only for
// rounds in which every request succeeded.
asio::awaitable<double> gatewayGets(const api::Op& op, int count) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    auto answer = co_await op.call({});
    if (!answer || answer->status != 200) throw std::runtime_error("gateway request failed");
  }
  co_return Seconds(std::chrono::steady_clock::now() - start).count();
}

// The same requests, headers included, written by hand over one connection.
asio::awaitable<double> bareGets(asio::ssl::context& tls, api::Endpoint endpoint, std::string token, int count) {
  // Resolution, connection and the TLS handshake all happen before the clock starts, so only the
  // request loop is timed.
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::resolver resolver(executor);
  auto results = co_await resolver.async_resolve(endpoint.host, std::to_string(endpoint.port), asio::use_awaitable);
  beast::ssl_stream<beast::tcp_stream> stream(executor, tls);
  api::prepareClientSession(stream.native_handle(), endpoint);
  co_await beast::get_lowest_layer(stream).async_connect(results, asio::use_awaitable);
  co_await stream.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
  // One buffer serves every read, so bytes read past the end of one response stay there for the
  // next.
  beast::flat_buffer buffer;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    // Version 11 is HTTP/1.1, under which keep_alive keeps the single connection open across all
    // count requests.
    http::request<http::string_body> request{http::verb::get, kPath, 11};
    request.set(http::field::host, endpoint.hostHeader());
    request.set(http::field::user_agent, "tessary");
    request.set("Content-type", "application/json");
    request.set(http::field::authorization, "Bearer " + token);
    request.keep_alive(true);
    co_await http::async_write(stream, request, asio::use_awaitable);
    http::response<http::string_body> response;
    co_await http::async_read(stream, buffer, response, asio::use_awaitable);
    if (response.result_int() != 200) throw std::runtime_error("bare request failed");
  }
  co_return Seconds(std::chrono::steady_clock::now() - start).count();
}

// Builds a JSON list of chat-message-like objects; with 10000 messages this is the body both
// parsers read. Fields vary with i so the records are not all identical: the sender id is i % 7,
// and reply_to is null for every fourth message, starting at i = 0.
std::string history(int messages) {
  boost::json::array list;
  for (int i = 0; i < messages; ++i) {
    list.push_back({{"id", 100000 + i},
                    {"chat_id", 42},
                    {"chat_name", "General discussion"},
                    {"sender", {{"id", i % 7}, {"username", "user" + std::to_string(i % 7)}, {"avatar", "/avatars/default-avatar-45.webp"}}},
                    {"content", {{"text", "Message number " + std::to_string(i) + " with some ordinary words in it, a link https://example.org/p/" +
                                              std::to_string(i) + " and an emoji 🙂 to make the text look like a chat, long enough to stand for an ordinary message "
                                              "that people send to each other during a day."},
                                 {"media", boost::json::array{}}}},
                    {"creation_datetime", 1700000000 + i * 37},
                    {"is_edited", i % 5 == 0},
                    {"is_read", true},
                    {"reactions", boost::json::array{{{"emoji", "👍"}, {"count", i % 3}}}},
                    {"tags", boost::json::array{"news", "work"}},
                    {"reply_to", i % 4 == 0 ? boost::json::value(nullptr) : boost::json::value(99999 + i)}});
  }
  return boost::json::serialize(list);
}

// Starting from 1e300 means the first measurement always replaces it; the smallest of the rounds
// is returned.
double bestOf(int rounds, const std::function<double()>& measure) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) best = std::min(best, measure());
  return best;
}

}  // namespace

int main() {
  devservice::DevService service;
  service.addRoute("GET", kPath, [](const devservice::Request&) {
    return devservice::Reply::json(200, {{"id", 1}, {"name", "thing"}});
  });
  service.start();
  // The tokens of the seeded user are what the gateway's token store and the bare client's
  // Authorization header both use.
  auto tokens = service.seedUser("bench");

  asio::io_context context;
  base::SteadyClock clock;
  api::MemoryTokenStore store(tokens.access, tokens.refresh);
  auto settings = service.clientSettings();
  api::Gateway gateway(context.get_executor(), settings, store, clock, base::systemRandom());
  api::install(&gateway);
  const api::Op getThing{api::Get, "/bench/v1/thing/"};

  // Warm both paths: the server choice and each one's connection.
  runToEnd(context, gatewayGets(getThing, 10));
  // The bare path uses the gateway's own CA file and first host, so both paths talk to the same
  // server.
  auto bareTls = api::makeClientTlsContext(settings.caFile);
  auto endpoint = api::parseEndpoint(settings.apiHosts.front());
  runToEnd(context, bareGets(bareTls, endpoint, tokens.access, 10));

  double gatewayTime = 1e300;
  double bareTime = 1e300;
  // Rounds alternate between the two paths, so a change in machine load affects both alike; each
  // path keeps its best round.
  for (int round = 0; round < kRounds; ++round) {
    gatewayTime = std::min(gatewayTime, runToEnd(context, gatewayGets(getThing, kRequests)));
    bareTime = std::min(bareTime, runToEnd(context, bareGets(bareTls, endpoint, tokens.access, kRequests)));
  }
  std::printf("bench api_gets_gateway: %.1f ms\n", gatewayTime * 1000);
  std::printf("bench api_gets_beast: %.1f ms\n", bareTime * 1000);
  // Printed alongside so the timing can be read against how many connections the gateway opened
  // over the whole run, warm-up included.
  std::printf("bench api_gets_connections: %zu connections\n", gateway.transport().connectionsOpened());
  // A ratio above 1 means the gateway is slower. For example, 120 ms against 100 ms prints 1.200,
  // exactly at the target.
  std::printf("ratio api_gets: %.3f (target <= 1.2)\n", gatewayTime / bareTime);

  const auto body = history(10000);
  const double megabytes = static_cast<double>(body.size()) / (1024.0 * 1024.0);
  // bestOf with one round gives a single timing; the 15-round loop below keeps the minimum
  // instead.
  auto timeOnce = [&](const std::function<void()>& parse) {
    return bestOf(1, [&] {
      auto start = std::chrono::steady_clock::now();
      parse();
      return Seconds(std::chrono::steady_clock::now() - start).count();
    });
  };
  double clientTime = 1e300;
  double boostTime = 1e300;
  // sink adds up the list sizes so the parse results are used. main returns 1 only if every parse
  // found no elements.
  std::size_t sink = 0;
  for (int round = 0; round < 15; ++round) {
    // The client parser is given status 200 with the raw text; the Boost side parses the same
    // string directly.
    clientTime = std::min(clientTime, timeOnce([&] { sink += api::parseAnswerBody(200, body).as_array().size(); }));
    boostTime = std::min(boostTime, timeOnce([&] { sink += boost::json::parse(body).as_array().size(); }));
  }
  std::printf("bench json_answer_size: %.2f MiB\n", megabytes);
  std::printf("bench json_parse_client: %.1f MB/s\n", megabytes / clientTime);
  std::printf("bench json_parse_boost: %.1f MB/s\n", megabytes / boostTime);
  std::printf("ratio json_parse: %.3f (target <= 1.2)\n", clientTime / boostTime);

  // For scale: the same answer fetched and parsed through the whole client.
  service.addRoute("GET", "/api-general/bench/v1/history/", [&body](const devservice::Request&) {
    devservice::Reply reply;
    reply.body = body;
    return reply;
  });
  const api::Op getHistory{api::Get, "/bench/v1/history/"};
  double fetchTime = 1e300;
  for (int round = 0; round < 5; ++round) {
    // op is a parameter rather than a capture: the lambda is a temporary, and a coroutine's frame
    // keeps its parameters but not the lambda's captures, which would dangle once the temporary is
    // destroyed.
    fetchTime = std::min(fetchTime, runToEnd(context, [](const api::Op& op) -> asio::awaitable<double> {
      auto start = std::chrono::steady_clock::now();
      auto answer = co_await op.call({});
      // The timing covers the request, the transfer and the parse together; an answer that is not
      // an array throws.
      if (!answer || !answer->json.is_array()) throw std::runtime_error("history request failed");
      co_return Seconds(std::chrono::steady_clock::now() - start).count();
    }(getHistory)));
  }
  std::printf("bench json_answer_fetch_and_parse: %.1f MB/s\n", megabytes / fetchTime);
  // Uninstalls the gateway while it still exists; it is destroyed only when main returns.
  api::install(nullptr);
  return sink == 0;
}
