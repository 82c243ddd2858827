/*
 * Implements the RouteGuard hooks the router calls around a screen change. beforeEach clears the
 * console, logs the move, cancels the signal shared by the previous screen's steps, and reloads
 * the locale. afterEach installs a fresh signal and checks the session on routes that require
 * sign-in. It then stores or forgets the address and starts the location report and a delayed
 * store dump. Each asynchronous step goes through spawn, which runs it on the root's executor and
 * logs the message of any std::exception it ends with.
 */
#include "core/app/route_guard.hpp"

#include <exception>

#include <boost/asio/co_spawn.hpp>

#include "core/api/request_error.hpp"
#include "core/app/location_report.hpp"
#include "core/log/debug_log.hpp"
#include "core/log/token_redaction.hpp"

namespace app {

namespace {

// Addresses that are never worth coming back to at the next start.
bool forgettable(const std::string& fullPath) {
  // Compared against the whole full path, query included, so "/calls/call?from=bob" does not match
  // here and is remembered.
  return fullPath == "/splash" || fullPath == "/" || fullPath == "/calls/call" || fullPath == "/chats/chat";
}

std::optional<std::string> textOf(const store::LocalStore::Value& value) {
  // An absent value and a value of another JSON kind, such as a number, both count as no text.
  if (!value || !value->is_string()) return std::nullopt;
  return std::string(value->get_string());
}

// Kept out of the coroutine: g++ 12 mishandles braced lists inside coroutine bodies.
constexpr const char* kDumpedRecords[] = {store::kLocalSettingsData, store::kLocalUserData};

}  // namespace

RouteGuard::RouteGuard(Services& services, Navigator& navigator, ui::Root& root)
    : services_(services), navigator_(navigator), root_(root) {}

RouteGuard::~RouteGuard() {
  // Both signals are cancelled so steps still pending end early. Each step holds its own
  // shared_ptr to its signal, so the signal outlives the guard.
  signal_->cancel();
  lifetime_->cancel();
}

void RouteGuard::beforeEach(const Location& from, const Location& to) {
  root_.console().clear();
  logging::debugLog(boost::json::string("🦵 router.beforeEach() Redirected from " + from.fullPath() + " to " +
                                        to.fullPath()));
  // validate and report check this signal before their first request and receive it for the
  // requests themselves. Cancelling it here stops the previous screen's steps that have not yet
  // run.
  signal_->cancel();
  if (auto language = textOf(services_.store.getLocalSettingsData("language"))) locale_ = *language;
}

void RouteGuard::afterEach(const RouteRecord* to, const Location& location) {
  // A new signal for the new screen. Steps of the old screen keep the cancelled one.
  signal_ = std::make_shared<base::Signal>();
  auto& store = services_.store;
  const auto fullPath = location.fullPath();
  if (to && to->requiresAuth) {
    // Only the presence of a text token is checked here; whether it is still valid is left to
    // gateway.tokenValidate.
    if (textOf(store.getLocalUserData("access_token"))) {
      spawn(validate(services_.gateway, signal_));
    } else {
      // Without an access token the refresh token goes too. The "/login" navigation is queued by
      // the router and runs once the current change has finished.
      store.removeLocalUserData("access_token");
      store.removeLocalUserData("refresh_token");
      navigator_.replace("/login");
    }
  }
  rememberAddress(fullPath);
  spawn(report(fullPath, signal_));
  // The dump uses lifetime_, not signal_, so later screen changes do not cancel it; only the
  // guard's destructor does. Each screen change starts one more dump.
  spawn(dumpStore(services_.clock, services_.store, lifetime_));
}

void RouteGuard::rememberAddress(const std::string& fullPath) {
  auto& store = services_.store;
  // Only the exact text "true" turns remembering on. Any other value, or none, removes a stored
  // address so the next start does not reopen it.
  if (textOf(store.getLocalSettingsData("restoreApplicationStateValue")) == "true") {
    // A forgettable address leaves the previously stored one in place.
    if (!forgettable(fullPath)) store.setLocalUserData("session_last_url", boost::json::string(fullPath));
    return;
  }
  if (store.getLocalUserData("session_last_url")) store.removeLocalUserData("session_last_url");
}

asio::awaitable<void> RouteGuard::validate(api::Gateway& gateway, std::shared_ptr<base::Signal> signal) {
  if (signal->cancelled()) co_return;
  co_await gateway.tokenValidate(signal.get());
}

asio::awaitable<void> RouteGuard::report(std::string fullPath, std::shared_ptr<base::Signal> signal) {
  if (signal->cancelled()) co_return;
  try {
    co_await sendLocation(locationReportFor(fullPath).args(), *signal);
  } catch (const api::RequestError& error) {
    // Nothing is shown for a report that did not arrive.
    logging::debugLog(boost::json::string(error.what()), "sendLocation");
  }
}

asio::awaitable<void> RouteGuard::dumpStore(base::Clock& clock, store::LocalStore& store,
                                            std::shared_ptr<base::Signal> lifetime) {
  // In a variable first: g++ 12 miscompiles a co_await inside an if condition.
  const bool waited = co_await clock.sleep(kStoreDumpDelay, lifetime.get());
  // When the sleep answers false, the step ends without logging anything.
  if (!waited) co_return;
  for (const char* record : kDumpedRecords) {
    auto value = store.encryptedStore().get(record);
    // Records missing from the encrypted store are skipped. Present ones are logged under their
    // record name after passing through withoutTokens.
    if (value) logging::debugLog(logging::withoutTokens(*value, {}), record);
  }
}

void RouteGuard::spawn(asio::awaitable<void> step) {
  asio::co_spawn(root_.executor(), std::move(step), [](std::exception_ptr failure) {
    // A step that finished normally needs nothing.
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      logging::debugLog(boost::json::string(error.what()), "Route guard");
    }
  });
}

}  // namespace app
