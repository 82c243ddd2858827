/*
 * Keeps one Running bundle (counters, call watch and push hook) for the signed-in user, built by
 * start and destroyed by stop. follow compares the store's current user with the bundle's username
 * to choose between keeping, stopping or restarting it. start opens the counters channel, then the
 * calls channel, then fetches the counts and initialises push.
 */
#include "core/app/live_services.hpp"

#include "core/app/store_tokens.hpp"

namespace app {

// username is initialised first because it is declared first, and calls receives a reference to
// it, so the member order in Running must not change.
LiveServices::Running::Running(Services& services, CountersStore& counters, PushLink& pushLink, Navigator& navigator,
                               asio::any_io_executor executor, std::string user)
    : username(std::move(user)),
      counters(services, counters, executor),
      calls(services, navigator, username, executor),
      push(services.settings, pushLink, executor) {}

LiveServices::LiveServices(Services& services, CountersStore& counters, PushLink& pushLink, Navigator& navigator,
                           asio::any_io_executor executor)
    : services_(services), counters_(counters), pushLink_(pushLink), navigator_(navigator), executor_(std::move(executor)) {}

LiveServices::~LiveServices() = default;

void LiveServices::follow() {
  auto user = signedInUser();
  // An empty name still counts as a user: a token without a profile name keeps the services
  // running, and it matches another empty name.
  if (running_ && user && running_->username == *user) return;
  if (running_) stop();
  if (user) start(std::move(*user));
}

void LiveServices::start(std::string username) {
  running_ = std::make_unique<Running>(services_, counters_, pushLink_, navigator_, executor_, std::move(username));
  running_->counters.initCountersWebSocket();
  running_->calls.initCallsWebSocket();
  running_->counters.applyCounters();
  running_->push.init();
}

void LiveServices::stop() {
  if (!running_) return;
  // The bundle is destroyed before the shared counters store is reset, so the counts are cleared
  // after its services have ended.
  running_.reset();
  counters_.reset();
}

std::optional<std::string> LiveServices::signedInUser() const {
  if (!StoreTokens(services_.store).accessToken()) return std::nullopt;
  auto username = services_.store.getLocalUserData("username");
  return username && username->is_string() ? std::string(username->get_string()) : std::string();
}

}  // namespace app
