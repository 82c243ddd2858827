#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "core/api/gateway.hpp"
#include "core/api/token_store.hpp"
#include "core/base/clock.hpp"
#include "core/base/random.hpp"
#include "devservice/service.hpp"

namespace api::testing {

// The outcome of a coroutine started by a test.
template <typename T>
struct Outcome {
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
};

// A service double on its own thread, and a gateway to it on the test's io_context and a manual clock.
class Harness {
 public:
  explicit Harness(devservice::Options options = {}) : service(std::move(options)) {
    service.start();
    settings = service.clientSettings();
    gateway = std::make_unique<Gateway>(context.get_executor(), settings, tokens, clock, random);
    install(gateway.get());
  }
  ~Harness() { install(nullptr); }

  template <typename T>
  std::shared_ptr<Outcome<T>> start(asio::awaitable<T> work) {
    auto outcome = std::make_shared<Outcome<T>>();
    asio::co_spawn(context, std::move(work), [outcome](std::exception_ptr error, T value) {
      outcome->done = true;
      outcome->error = error;
      if (!error) outcome->value = std::move(value);
    });
    return outcome;
  }

  std::shared_ptr<Outcome<bool>> start(asio::awaitable<void> work) {
    auto outcome = std::make_shared<Outcome<bool>>();
    asio::co_spawn(context, std::move(work), [outcome](std::exception_ptr error) {
      outcome->done = true;
      outcome->error = error;
      if (!error) outcome->value = true;
    });
    return outcome;
  }

  // Runs the loop in real time until `done` holds or `limit` passes; answers whether it held.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      context.restart();
      context.run_one_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  void run(asio::awaitable<void> work) {
    auto outcome = start(std::move(work));
    if (!runUntil([&] { return outcome->done; })) throw std::runtime_error("The work did not end in time");
    if (outcome->error) std::rethrow_exception(outcome->error);
  }

  void runFor(std::chrono::milliseconds span) {
    runUntil([] { return false; }, span);
  }

  // Runs `work` to its end and answers its value, or rethrows its failure.
  template <typename T>
  T run(asio::awaitable<T> work) {
    auto outcome = start(std::move(work));
    if (!runUntil([&] { return outcome->done; })) throw std::runtime_error("The work did not end in time");
    if (outcome->error) std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
  }

  void signIn(const std::string& username) {
    auto issued = service.seedUser(username);
    tokens.setAccessToken(issued.access);
    tokens.setRefreshToken(issued.refresh);
  }

  // The request log entries for `path` (query ignored), in order.
  std::vector<devservice::LoggedRequest> requestsTo(const std::string& path) const {
    std::vector<devservice::LoggedRequest> out;
    for (auto& entry : service.requestLog()) {
      if (entry.path.substr(0, entry.path.find('?')) == path) out.push_back(entry);
    }
    return out;
  }

  devservice::DevService service;
  asio::io_context context;
  base::ManualClock clock{context};
  base::SeededRandom random{7};
  MemoryTokenStore tokens;
  base::Settings settings;
  std::unique_ptr<Gateway> gateway;
};

inline constexpr const char* kHealthCheck = "/api-general/utils/v1/health-check/";
inline constexpr const char* kRefresh = "/api-general/auth/v1/token/refresh/";

}  // namespace api::testing
