#pragma once

#include <memory>
#include <string>

#include "core/app/navigator.hpp"
#include "core/app/routes.hpp"
#include "core/app/services.hpp"
#include "core/base/signal.hpp"
#include "core/ui/root.hpp"

namespace app {

// Runs around every screen change: before it, the guard's own pending requests end and the chosen
// language applies; after it, the session is checked on screens that need a signed-in user, the
// address is kept for the next start, the service hears where the user is, and a little later the
// store's settings and profile go to the log (never the tokens).
class RouteGuard {
 public:
  RouteGuard(Services& services, Navigator& navigator, ui::Root& root);
  ~RouteGuard();

  void beforeEach(const Location& from, const Location& to);
  void afterEach(const RouteRecord* to, const Location& location);

  // The interface locale: the stored "language" as of the last screen change.
  const std::string& locale() const { return locale_; }

 private:
  void rememberAddress(const std::string& fullPath);
  // The guard's steps start on a later turn of the loop and may outlive the guard: they take what
  // they use as arguments, all of it living as long as the process.
  static asio::awaitable<void> validate(api::Gateway& gateway, std::shared_ptr<base::Signal> signal);
  static asio::awaitable<void> report(std::string fullPath, std::shared_ptr<base::Signal> signal);
  static asio::awaitable<void> dumpStore(base::Clock& clock, store::LocalStore& store,
                                         std::shared_ptr<base::Signal> lifetime);
  void spawn(asio::awaitable<void> step);

  Services& services_;
  Navigator& navigator_;
  ui::Root& root_;
  std::shared_ptr<base::Signal> signal_ = std::make_shared<base::Signal>();
  // Ends the store dumps still waiting when the page goes.
  std::shared_ptr<base::Signal> lifetime_ = std::make_shared<base::Signal>();
  std::string locale_ = "en";
};

inline constexpr base::Millis kStoreDumpDelay{1500};

}  // namespace app
