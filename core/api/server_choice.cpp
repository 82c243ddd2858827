/*
 * Runs at most one health-check probe at a time per chooser over its host list, and shares the
 * result. A call that finds a probe running, here or on a lead chooser with an equal list, queues
 * a completion handler. endProbe later posts that handler the probe's Outcome. probe tries the
 * hosts in order and caches the first one that answers 200.
 */
#include "core/api/server_choice.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/api/http_transport.hpp"
#include "core/api/request_error.hpp"
#include "core/log/debug_log.hpp"

namespace api {

namespace {
constexpr base::Millis kHealthCheckTimeout{3000};
constexpr const char* kHealthCheckPath = "/api-general/utils/v1/health-check/";
}  // namespace

ServerChooser::ServerChooser(HttpTransport& transport, std::vector<std::string> hosts, ServerChooser* lead)
    : transport_(transport), hosts_(std::move(hosts)), lead_(lead) {}

ServerChooser* ServerChooser::probeUnderWay() {
  if (probing_) return this;
  // The lead counts only when its list is equal, so its host is one this chooser could have
  // picked.
  if (lead_ && lead_->probing_ && lead_->hosts_ == hosts_) return lead_;
  return nullptr;
}

asio::awaitable<std::optional<std::string>> ServerChooser::choose(base::Signal* signal) {
  // An Abandoned outcome loops back here: the cache is checked again, and the call then probes
  // itself if nothing else is running.
  for (;;) {
    if (!cached_.empty()) co_return cached_;
    auto* running = probeUnderWay();
    if (!running) break;
    // The wait is not the caller's to cancel: the caller may go meanwhile, its signal with it,
    // which is then not touched again.
    auto callerGone = std::make_shared<bool>(false);
    auto watch = signal ? signal->subscribe([callerGone] { *callerGone = true; }) : base::Signal::Subscription();
    auto outcome = co_await running->probeEnded();
    // A caller cancelled while waiting gets no value, even if the probe found a host.
    if (*callerGone) co_return std::nullopt;
    if (outcome.kind == Outcome::Kind::NoneFound) throw RequestError(0, nullptr, kNoServerMessage);
    if (outcome.kind == Outcome::Kind::Found) {
      // The lead's answer becomes this side's own; an own probe cached its answer already.
      if (running != this && cached_.empty()) cached_ = outcome.host;
      co_return outcome.host;
    }
  }
  // Set before the first co_await, so that calls arriving during the probe wait for it.
  probing_ = true;
  std::optional<std::string> host;
  try {
    host = co_await probe(signal);
  } catch (const RequestError&) {
    // A RequestError means no host answered, so the waiters throw it too. Any other exception ends
    // the probe as Abandoned, which makes the waiters retry.
    endProbe({Outcome::Kind::NoneFound, {}});
    throw;
  } catch (...) {
    endProbe({});
    throw;
  }
  // A cancelled probe answers nothing and ends as Abandoned.
  endProbe(host ? Outcome{Outcome::Kind::Found, *host} : Outcome{});
  co_return host;
}

asio::awaitable<std::optional<std::string>> ServerChooser::probe(base::Signal* signal) {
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
    cached_ = host;
    co_return cached_;
  }
  throw RequestError(0, nullptr, kNoServerMessage);
}

asio::awaitable<ServerChooser::Outcome> ServerChooser::probeEnded() {
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Outcome)>(
      [this](auto handler) {
        waiting_.push_back(std::make_shared<asio::any_completion_handler<void(Outcome)>>(std::move(handler)));
      },
      asio::use_awaitable);
}

void ServerChooser::endProbe(Outcome outcome) {
  probing_ = false;
  // The list is emptied before the handlers run, so calls that start a new wait join the next
  // probe. Posting resumes each waiter only after endProbe has returned.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& handler : waiting) {
    asio::post(transport_.executor(), [handler, outcome] { std::move(*handler)(outcome); });
  }
}

}  // namespace api
