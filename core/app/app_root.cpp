#include "core/app/app_root.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include "core/api/request_error.hpp"

#include "core/app/default_settings.hpp"
#include "core/app/gallery_route.hpp"
#include "core/app/splash_screen.hpp"
#include "core/app/unavailable_screen.hpp"
#include "core/log/debug_log.hpp"
#include "core/report/reporter.hpp"
#include "core/ui/builders.hpp"

namespace app {

namespace {

bool textIs(const store::LocalStore::Value& value, std::string_view text) {
  return value && value->is_string() && value->get_string() == text;
}

// "/chats" for "/chats/chat/12".
std::string firstSegmentOf(std::string_view path) {
  if (path.size() <= 1) return std::string(1, '/');
  return std::string(path.substr(0, path.find('/', 1)));
}

asio::awaitable<void> sendReport(std::shared_ptr<report::Reporter> reporter, report::ErrorReport report) {
  co_await reporter->send(std::move(report));
}

}  // namespace

void addRootScreens(ScreenRegistry& registry, bool production) {
  registry.add("Splash", [](const ScreenContext& context) { return std::make_unique<SplashScreen>(context); });
  if (!production)
    registry.add("Test", [](const ScreenContext& context) { return std::make_unique<GalleryRoute>(context); });
}

AppRoot::AppRoot(ui::Root& root, Services& services, const ScreenRegistry& registry, Hooks hooks)
    : root_(root),
      services_(services),
      registry_(registry),
      hooks_(std::move(hooks)),
      guard_(services, *this, root),
      sideMenu_(services, *this, root.executor()),
      live_(services, shared_.countersStore, shared_.pushLink, *this, root.executor()),
      router_(Router::Hooks{
          [this](const Location& from, const Location& to) { guard_.beforeEach(from, to); },
          [this](const RouteRecord* to, const Location& location) { afterEach(to, location); },
          [this](const RouteMatch& match, const Location& location) { return makeScreen(match, location); },
          [this] { shown(); }}) {
  shared_.pushLink.onRedirect([this](const std::string& link) { replace(link); });
  shared_.countersStore.onChange([this] { root_.invalidate(); });
  services_.gateway.setRedirect([this](std::string_view address) { replace(std::string(address)); });
  reporter_ = report::startErrorReports(services_.gateway);
  if (reporter_) {
    shared_.reportFailure = [reporter = reporter_, executor = root.executor()](const std::exception& failure) {
      report::ErrorReport report;
      report.type = dynamic_cast<const api::RequestError*>(&failure) ? "RequestError" : "Error";
      report.message = failure.what();
      asio::co_spawn(executor, sendReport(reporter, std::move(report)), asio::detached);
    };
  }
}

AppRoot::~AppRoot() {
  services_.gateway.setRedirect({});
  router_.clear();
  // The page's root outlives this one: it must not draw from it any more.
  root_.show([] { return ui::page(); });
}

void AppRoot::start(const std::string& address) {
  router_.navigate(address.empty() ? "/" : address, Router::Mode::Replace);
  mounted();
}

void AppRoot::mounted() {
  auto& store = services_.store;
  const auto* route = router_.currentRoute();
  sideMenu_.routeChanged(route ? route->name : std::string());
  writeDefaultSettings(store, services_.page.colorScheme, services_.page.languages);
  root_.console().setVisible(textIs(store.getLocalSettingsData("debugModeValue"), "true"));
  root_.invalidate();
}

std::unique_ptr<Screen> AppRoot::makeScreen(const RouteMatch& match, const Location& location) {
  ScreenContext context{root_, services_, *this, shared_, *match.record, match.params, location};
  if (const auto* factory = registry_.find(match.record->name)) return (*factory)(context);
  return std::make_unique<UnavailableScreen>(context);
}

bool AppRoot::hasScreen(const std::string& address) const {
  auto path = Location::parse(address).path;
  const auto match = matchRouteAfterRedirects(path);
  return match && match->record->redirect.empty() && registry_.find(match->record->name) != nullptr;
}

void AppRoot::afterEach(const RouteRecord* to, const Location& location) {
  guard_.afterEach(to, location);
  // Who is signed in changes only on the way to another screen: a sign-in ends on the timeline or
  // the onboarding, a session the service no longer renews on "/out", a screen refused for want of
  // a token on "/login" (a sign-out starts the whole page over). So the live services follow the
  // session here, where the guard checks it.
  live_.follow();
}

void AppRoot::shown() {
  const auto* route = router_.currentRoute();
  sideMenu_.routeChanged(route ? route->name : std::string());
  root_.show([this] { return view(); });
}

ui::Node AppRoot::view() const {
  const auto* screen = router_.currentScreen();
  // An address no screen answers shows nothing but the side menu's (closed) panel.
  ui::Node shown = screen ? screen->view() : ui::page().key("no-screen");
  // The menu's panel exists only while it is open: a closed panel waiting off screen would still
  // cast its shadow over the window's left edge.
  std::optional<ui::Node> menu;
  if (sideMenu_.isOpen()) menu = sideMenu_.view();
  return ui::box(std::move(shown), std::move(menu)).key("main-content");
}

void AppRoot::push(std::string address) { router_.navigate(std::move(address), Router::Mode::Push); }
void AppRoot::replace(std::string address) { router_.navigate(std::move(address), Router::Mode::Replace); }
void AppRoot::setRoot(std::string address) { router_.navigate(std::move(address), Router::Mode::Root); }

void AppRoot::handleGoBack() {
  if (router_.back()) return;
  const auto& recorded = router_.recordedBack();
  setRoot(recorded.empty() ? firstSegmentOf(Location::parse(router_.currentPath()).path) : recorded);
}

void AppRoot::reloadPage(std::string address) {
  // Posted: the caller is a step of a screen this drops.
  asio::post(root_.executor(), [reload = hooks_.reloadPage, address = std::move(address)] {
    if (reload) reload(address);
  });
}

void AppRoot::openExternal(std::string url) {
  logging::debugLog(boost::json::string(url), "Opening in the system browser");
  if (hooks_.openExternal) hooks_.openExternal(std::move(url));
}

void AppRoot::openSideMenu() {
  sideMenu_.open();
  root_.invalidate();
}

void AppRoot::closeSideMenu() {
  sideMenu_.close();
  root_.invalidate();
}

}  // namespace app
