// Opening the demo's 10,000-message chat on the conversation screen: from the route to the list
// drawn at the first unread message, through the whole core (gateway, history, rows, diff, frames
// applied by the test driver) against the service double in this process. Figures: the wall time,
// the thread's CPU time compared with Boost.JSON's parse of the history body, and the same with
// what a window's core does not do taken off: the test driver reading and applying the frames, and
// this bench's own checks of the page it drew. Two pieces of the open are then timed alone, after
// the measured rounds: the history answer received through the HTTP transport, and read into its
// records.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "core/api/http_transport.hpp"
#include "core/api/url.hpp"
#include "core/app/testing/harness.hpp"
#include "messaging/conversation/chat_screen.hpp"
#include "messaging/history.hpp"
#include "messaging/messages_api.hpp"

namespace json = boost::json;
using Millis = std::chrono::duration<double, std::milli>;

namespace {

constexpr int kRounds = 5;

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

std::string historyBody(app::testing::Harness& h, std::int64_t chat) {
  std::string body;
  bool done = false;
  base::Signal signal;
  asio::co_spawn(
      h.ui.context(),
      [&]() -> asio::awaitable<void> {
        json::object args{{"chat_id", chat}};
        auto answer = co_await messaging::getChatMessages.call(std::move(args), &signal);
        if (answer) body = json::serialize(answer->json);
      },
      [&](std::exception_ptr) { done = true; });
  h.waitFor([&] { return done; }, std::chrono::seconds(60));
  return body;
}

// The thread's CPU time of one GET of the chat's history through the transport, on a kept connection.
double receiveCpuMs(app::testing::Harness& h, std::int64_t chat) {
  bool done = false;
  base::Signal signal;
  const auto cpuStart = threadCpuMs();
  asio::co_spawn(
      h.ui.context(),
      [&]() -> asio::awaitable<void> {
        api::HttpRequest request;
        request.endpoint = api::parseEndpoint(h.gateway->apiServers().cached());
        request.target = "/api-general/messages/v1/" + std::to_string(chat) + "/all/";
        request.headers.emplace_back("Authorization", "Bearer " + h.tokens->accessToken().value_or(""));
        co_await h.gateway->transport().send(std::move(request), &signal);
      },
      [&](std::exception_ptr) { done = true; });
  h.waitFor([&] { return done; }, std::chrono::seconds(60));
  return threadCpuMs() - cpuStart;
}

}  // namespace

int main() {
  std::vector<double> wall;
  std::vector<double> cpu;
  std::vector<double> parse;
  std::vector<double> driver;
  std::vector<double> coreOnly;
  std::vector<double> receive;
  std::vector<double> historyRead;
  std::string scrolledTo;
  for (int round = 0; round < kRounds; ++round) {
    app::testing::Harness h(messaging::conversation::addScreens);
    h.messaging.seedDemo();
    h.signIn("alice");
    const auto chat = h.messaging.longChatId();
    const std::string participants = "/api-general/chats/v1/chat/" + std::to_string(chat) + "/participants/";
    double checksMs = 0;
    const auto receivedBefore = h.ui.receiveCpu();
    const auto cpuStart = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    h.open("/chats/chat/" + std::to_string(chat));
    const bool drawn = h.waitFor(
        [&] {
          const auto checkStart = threadCpuMs();
          const bool done =
              !h.requestsTo(participants).empty() && !h.ui.screen().has("progress") && h.ui.has("messages");
          checksMs += threadCpuMs() - checkStart;
          return done;
        },
        std::chrono::seconds(60));
    wall.push_back(Millis(std::chrono::steady_clock::now() - start).count());
    cpu.push_back(threadCpuMs() - cpuStart);
    driver.push_back(Millis(h.ui.receiveCpu() - receivedBefore).count() + checksMs);
    coreOnly.push_back(cpu.back() - driver.back());
    if (!drawn) {
      std::fprintf(stderr, "the list was not drawn\n");
      return 1;
    }
    scrolledTo = h.ui.byKey("messages").prop("scrollTo");
    const auto body = historyBody(h, chat);
    json::value parsed;
    const auto parseStart = std::chrono::steady_clock::now();
    parsed = json::parse(body);
    parse.push_back(Millis(std::chrono::steady_clock::now() - parseStart).count());
    if (round + 1 < kRounds) continue;
    for (int piece = 0; piece < kRounds; ++piece) {
      receive.push_back(receiveCpuMs(h, chat));
      auto text = body;
      const auto readStart = threadCpuMs();
      const auto history = messaging::historyFrom(200, std::move(text));
      historyRead.push_back(threadCpuMs() - readStart);
    }
  }
  std::printf("bench chat_open_wall: %.1f ms (route to the list drawn at row %s; double in process)\n", best(wall),
              scrolledTo.c_str());
  std::printf("bench chat_open_core_cpu: %.1f ms (core thread CPU time over the same span)\n", best(cpu));
  std::printf("bench history_boost_parse: %.1f ms (Boost.JSON parse of the history body alone)\n", best(parse));
  std::printf("ratio chat_open_core_cpu: %.3f (target <= 2)\n", best(cpu) / best(parse));
  std::printf("bench chat_open_driver_cpu: %.1f ms (of it: the test driver's frame parse and apply, the bench's "
              "checks of the page)\n",
              best(driver));
  std::printf("bench chat_open_core_only_cpu: %.1f ms (core thread CPU time without them)\n", best(coreOnly));
  std::printf("ratio chat_open_core_only_cpu: %.3f (target <= 2)\n", best(coreOnly) / best(parse));
  std::printf("bench chat_open_receive_cpu: %.1f ms (of the open, alone: the history answer through the HTTP "
              "transport)\n",
              best(receive));
  std::printf("bench chat_open_history_read_cpu: %.1f ms (of the open, alone: historyFrom of the body into its "
              "records)\n",
              best(historyRead));
  return 0;
}
