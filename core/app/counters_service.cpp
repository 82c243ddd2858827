#include "core/app/counters_service.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json/parse.hpp>

#include "core/api/request_error.hpp"
#include "core/app/store_tokens.hpp"
#include "core/log/debug_log.hpp"

namespace app {

namespace json = boost::json;

const api::Op getCounters{api::Get, "/counters/v1/get/all/"};
const api::Op recalculateCounters{api::Get, "/counters/v1/sync/"};

namespace {

constexpr const char* kChannel = "counters";
constexpr const char* kAuthenticated = "Authentication successful.";
constexpr const char* kTokenInvalid = "Token is invalid or expired.";
constexpr const char* kNothingToReport = "[]";

}  // namespace

bool isTruthy(const json::value& value) {
  if (value.is_null()) return false;
  if (value.is_bool()) return value.get_bool();
  if (value.is_int64()) return value.get_int64() != 0;
  if (value.is_uint64()) return value.get_uint64() != 0;
  if (value.is_double()) return value.get_double() != 0 && value.get_double() == value.get_double();
  if (value.is_string()) return !value.get_string().empty();
  return true;  // arrays and objects, empty ones included
}

CountersService::CountersService(Services& services, CountersStore& counters, asio::any_io_executor executor)
    : services_(services), counters_(counters), executor_(std::move(executor)) {}

CountersService::~CountersService() {
  alive_.reset();
  if (channel_) channel_->close();
  signal_.cancel();
}

void CountersService::applyCounters() { asio::co_spawn(executor_, fetchCounters(), asio::detached); }

void CountersService::initCountersWebSocket() { asio::co_spawn(executor_, openChannel(), asio::detached); }

asio::awaitable<void> CountersService::fetchCounters() {
  std::weak_ptr<bool> life = alive_;
  std::optional<api::Answer> answer;
  try {
    answer = co_await getCounters(signal_);
  } catch (const api::RequestError& error) {
    // The counters keep their values until the next note brings a fetch that works.
    logging::debugLog(json::string(error.what()), "applyCounters()");
  }
  if (!answer || life.expired()) co_return;
  // An answer that arrives after signing out (every record already deleted) belongs to nobody: it
  // must not leave the user's counters in the signed-out profile.
  if (!StoreTokens(services_.store).accessToken()) co_return;
  services_.store.setLocalUserData("counters", answer->json);
  // Read back, so the screens that read the stored counters and the badges agree.
  auto stored = services_.store.getLocalUserData("counters");
  if (!stored || !stored->is_object()) co_return;
  counters_.updateCounters(stored->get_object());
}

asio::awaitable<void> CountersService::openChannel() {
  std::weak_ptr<bool> life = alive_;
  std::string name = kChannel;
  std::shared_ptr<realtime::Channel> channel;
  try {
    channel = co_await services_.channels.openChannel(std::move(name));
  } catch (const api::RequestError& error) {
    logging::debugLog(json::string(error.what()), "initCountersWebSocket(): no channel");
  }
  if (!channel) co_return;
  if (life.expired()) {
    channel->close();
    co_return;
  }
  channel->onMessage([this, life](const std::string& text) {
    if (!life.expired()) handleMessage(text);
  });
  channel_ = std::move(channel);
}

void CountersService::handleMessage(const std::string& text) {
  if (text == kAuthenticated) return;
  if (text == kTokenInvalid || text == kNothingToReport) logging::debugLog(json::string(text), "initCountersWebSocket()");
  boost::system::error_code error;
  auto value = json::parse(text, error);
  // The note's content is not read: any note means the counters changed somewhere.
  if (error || !isTruthy(value)) return;
  applyCounters();
}

}  // namespace app
