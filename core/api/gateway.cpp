/*
 * Owns the TLS context, the HTTP transport and the API server chooser, and hands out Client
 * objects for four services. The stored access token is attached to every service except the guest
 * one. Renewal goes through sendRefresh, which posts the refresh token and stores both returned
 * tokens. tokensRefresh lets only one renewal run at a time by using the refreshing_ flag.
 * tokenValidate checks the token, tries one renewal after a 401, and clears the tokens and
 * redirects if that renewal throws. The free functions at the end forward to whichever gateway
 * install last set.
 */
#include "core/api/gateway.hpp"

#include <stdexcept>

#include "core/api/request_error.hpp"
#include "core/api/tls.hpp"
#include "core/log/debug_log.hpp"

namespace api {

namespace {

constexpr base::Millis kRefreshWait{500};
constexpr const char* kRefreshPath = "/auth/v1/token/refresh/";
constexpr const char* kValidatePath = "/auth/v1/token/validate/";

// Not owned; it is set by install and cleared by the destructor of the gateway it points to.
Gateway* installed = nullptr;

// The error as a log entry: never the answer body, which for the token requests may hold tokens.
boost::json::value describe(const RequestError& error) {
  return boost::json::object{{"status", error.status()}, {"message", error.what()}};
}

// Resets the flag whenever the frame holding it is left: on co_return true, on co_return false, or
// when an exception passes through.
struct FlagGuard {
  bool& flag;
  ~FlagGuard() { flag = false; }
};

}  // namespace

// tls_, transport_ and apiServers_ are built in their declaration order, and each initialiser
// relies on it: the transport takes the TLS context and the chooser takes the transport.
Gateway::Gateway(asio::any_io_executor executor, const base::Settings& settings, TokenStore& tokens,
                 base::Clock& clock, base::Random& random)
    : settings_(settings),
      tokens_(tokens),
      clock_(clock),
      random_(random),
      tls_(makeClientTlsContext(settings.caFile)),
      transport_(std::move(executor), tls_, clock),
      apiServers_(transport_, settings.apiHosts) {}

Gateway::~Gateway() {
  // Only clears the pointer while it still names this gateway, so destroying a gateway that is no
  // longer installed leaves the current one in place.
  if (installed == this) installed = nullptr;
}

asio::awaitable<std::optional<Client>> Gateway::makeClient(Service service, base::Signal* signal) {
  std::optional<std::string> token;
  // Guest clients skip the token check, so they can be made while signed out.
  if (service != Service::Guest) {
    token = tokens_.accessToken();
    if (!token) {
      logging::debugLog("Access token is not available");
      co_return std::nullopt;
    }
  }
  std::string host;
  switch (service) {
    case Service::General:
    case Service::Guest: {
      // An empty result from the chooser, when the signal is cancelled during choice, makes this
      // call answer nothing as well.
      auto chosen = co_await apiServers_.choose(signal);
      if (!chosen) co_return std::nullopt;
      host = *chosen;
      break;
    }
    // Storage and IPFS hosts come straight from the settings, with no health probe.
    case Service::Storage: host = settings_.storageHost; break;
    case Service::Ipfs: host = settings_.ipfsHost; break;
  }
  co_return Client(*this, service, std::move(host), std::move(token), signal);
}

asio::awaitable<std::optional<Client>> Gateway::generalAPI(base::Signal* signal) {
  co_return co_await makeClient(Service::General, signal);
}

asio::awaitable<std::optional<Client>> Gateway::guestAPI(base::Signal* signal) {
  co_return co_await makeClient(Service::Guest, signal);
}

asio::awaitable<std::optional<Client>> Gateway::storageAPI(base::Signal* signal) {
  co_return co_await makeClient(Service::Storage, signal);
}

asio::awaitable<std::optional<Client>> Gateway::ipfsAPI(base::Signal* signal) {
  co_return co_await makeClient(Service::Ipfs, signal);
}

asio::awaitable<std::string> Gateway::getAvailableServer() {
  auto host = co_await apiServers_.choose(nullptr);
  co_return *host;
}

bool Gateway::isProduction() const {
  // An empty host list counts as production. Otherwise only the first host is checked for
  // "test-api": "eu-test-api-2.example.org" first means development, while a later "test-api1"
  // host does not.
  if (settings_.apiHosts.empty()) return true;
  return settings_.apiHosts.front().find("test-api") == std::string::npos;
}

asio::awaitable<bool> Gateway::sendRefresh(base::Signal* signal) {
  auto client = co_await generalAPI(signal);
  if (!client) co_return false;
  // Keeps a 401 on the refresh request itself from starting another refresh.
  client->refreshOn401(false);
  boost::json::object body;
  // Without a stored refresh token the body is an empty object, and the request is still sent.
  if (auto refresh = tokens_.refreshToken()) body["refresh"] = *refresh;
  auto answer = co_await client->post(kRefreshPath, std::move(body));
  if (!answer) co_return false;
  const auto* fields = answer->json.if_object();
  const auto* access = fields ? fields->if_contains("access") : nullptr;
  const auto* refresh = fields ? fields->if_contains("refresh") : nullptr;
  // Both tokens must be strings before either is stored, so a partial answer leaves the stored
  // pair untouched and throws with the answer's status.
  if (!access || !access->is_string() || !refresh || !refresh->is_string()) {
    throw RequestError(answer->status, nullptr, "The refresh answer holds no tokens");
  }
  tokens_.setAccessToken(std::string(access->get_string()));
  tokens_.setRefreshToken(std::string(refresh->get_string()));
  co_return true;
}

asio::awaitable<bool> Gateway::tokensRefresh() {
  // Polls every 500 ms on clock_ until no refresh is running. A waiter does not reuse the earlier
  // result; it then sends its own refresh with the tokens that refresh stored.
  for (;;) {
    logging::debugLog("🔐 tokensRefresh() started");
    if (!refreshing_) break;
    logging::debugLog("🔐 tokensRefresh() Token already refreshing. Waiting for 500ms and trying again");
    co_await clock_.sleep(kRefreshWait);
  }
  // The flag is set and guarded with no suspension in between, so no other caller can see it unset
  // once this caller has passed the wait.
  refreshing_ = true;
  FlagGuard guard{refreshing_};
  std::optional<RequestError> failure;
  try {
    const bool stored = co_await sendRefresh(nullptr);
    if (stored) co_return true;
    // sendRefresh answering false (no client could be made) is logged as a failure with status 0.
    failure.emplace(0, nullptr, "No access token to refresh with");
  } catch (const RequestError& error) {
    // The error is copied out of the handler so that the logging below runs in one place for both
    // failure paths.
    failure = error;
  }
  logging::debugLog(describe(*failure), "🔐 tokensRefresh() error: Impossible to refresh token.");
  co_return false;
}

asio::awaitable<void> Gateway::tokenValidate(base::Signal* signal) {
  logging::debugLog("🔐 tokenValidate() started");
  std::optional<RequestError> failure;
  try {
    auto client = co_await generalAPI(signal);
    // Having no client, or a cancelled request, ends the check quietly with the tokens untouched.
    if (!client) co_return;
    auto answer = co_await client->get(kValidatePath);
    if (!answer) co_return;
    logging::debugLog("🔐 tokenValidate() access_token is valid");
    co_return;
  } catch (const RequestError& error) {
    // Copied out because co_await is not allowed inside a catch block, and the refresh below
    // awaits.
    failure = error;
  }
  logging::debugLog("🔐 tokenValidate() access_token is NOT valid");
  logging::debugLog(describe(*failure));
  // Only a 401 leads to renewal. Any other failure, such as a 500 that outlived the client's
  // repeats, keeps the tokens and does not redirect.
  if (failure->status() != 401) co_return;

  std::optional<RequestError> refreshFailure;
  try {
    // A cancelled or impossible request ends the check without touching the tokens.
    co_await sendRefresh(signal);
    co_return;
  } catch (const RequestError& error) {
    refreshFailure = error;
  }
  logging::debugLog(describe(*refreshFailure), "🔐 tokenValidate() error: Impossible to refresh token. Redirecting to login page:");
  // Reached only when the refresh threw. Both tokens are cleared, and the redirect runs only if
  // one was set.
  tokens_.removeTokens();
  if (redirect_) redirect_("/out");
}

// Passing nullptr uninstalls; the gateway stays owned by the caller.
void install(Gateway* gateway) { installed = gateway; }

Gateway& gateway() {
  // Any free function called before install throws here.
  if (!installed) throw std::logic_error("No API gateway is installed");
  return *installed;
}

// Each call looks up the installed gateway afresh, so a newly installed gateway is used from the
// next call on.
asio::awaitable<std::optional<Client>> generalAPI(base::Signal* signal) { return gateway().generalAPI(signal); }
asio::awaitable<std::optional<Client>> guestAPI(base::Signal* signal) { return gateway().guestAPI(signal); }
asio::awaitable<std::optional<Client>> storageAPI(base::Signal* signal) { return gateway().storageAPI(signal); }
asio::awaitable<std::optional<Client>> ipfsAPI(base::Signal* signal) { return gateway().ipfsAPI(signal); }
asio::awaitable<std::string> getAvailableServer() { return gateway().getAvailableServer(); }
bool isProduction() { return gateway().isProduction(); }
asio::awaitable<bool> tokensRefresh() { return gateway().tokensRefresh(); }
asio::awaitable<void> tokenValidate(base::Signal* signal) { return gateway().tokenValidate(signal); }

}  // namespace api
