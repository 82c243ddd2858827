/*
 * Builds and tears down a screen test's world. It makes a throwaway profile folder, the store, the
 * token adapter, the gateway, the channels and the logger on the test driver's executor, and
 * installs them as the instances the free functions use. startRoot builds Services and the
 * application root over them, and the loop helpers drive the driver's io context until a condition
 * holds or until it goes quiet. Teardown mirrors setup: the root and its services go first, and
 * each installed pointer is cleared before the object it points to is destroyed.
 */
#include "core/app/testing/harness.hpp"

#include <atomic>
#include <stdexcept>

#include <unistd.h>

#include "core/app/unavailable_screen.hpp"
#include "core/log/debug_log.hpp"

namespace app::testing {

namespace {

// The process id and a counter shared by every harness in the process make each folder name
// unique. A folder left behind under the same name by an earlier run is removed first.
std::filesystem::path freshProfile() {
  static std::atomic<int> serial{0};
  auto folder = std::filesystem::temp_directory_path() /
                ("tessary-harness-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string textOf(const store::LocalStore::Value& value) {
  if (!value || !value->is_string()) return {};
  return std::string(value->get_string());
}

}  // namespace

Harness::Harness(std::function<void(ScreenRegistry&)> addScreens, bool production) : production_(production) {
  service.start();
  profile = freshProfile();
  settings = service.clientSettings();
  settings.profileDir = profile;
  // A fixed 64-character key; the store throws when a key has the wrong length.
  settings.localStoreKey = std::string(64, 'a');
  // Entries are written as on a developer's machine, into `logged` rather than the console.
  settings.pageHost = "localhost";
  auto executor = ui.context().get_executor();
  store = std::make_unique<store::LocalStore>(executor, profile, settings.localStoreKey, random);
  tokens = std::make_unique<StoreTokens>(*store);
  gateway = std::make_unique<api::Gateway>(executor, settings, *tokens, ui.clock(), random);
  channels = std::make_unique<realtime::ChannelFactory>(*gateway);
  // The logger's two callbacks here always supply an empty string and an empty list.
  logger = std::make_unique<logging::Logger>(ui.clock(), settings, [] { return std::string(); },
                                             [] { return std::vector<std::string>(); });
  logger->setConsole([this](std::string_view entry) { logged.emplace_back(entry); });
  api::install(gateway.get());
  realtime::install(channels.get());
  logging::install(logger.get());
  // The root screens are registered before the test's own. Because add overwrites by name, a
  // test's addScreens can replace any root screen.
  addRootScreens(registry_, production_);
  if (addScreens) addScreens(registry_);
}

Harness::~Harness() {
  // The root goes before the Services it refers to, and both go before the loop is settled.
  root_.reset();
  services_.reset();
  // Requests the page started may still be resolving their host on the resolver's thread: they
  // must come back while the gateway and its TLS context still exist.
  settle(std::chrono::milliseconds(50));
  logging::install(nullptr);
  realtime::install(nullptr);
  api::install(nullptr);
  // The double's handlers use `identity`: they stop before it goes.
  service.stop();
  // The objects then go in reverse order of creation. The store is last because the token adapter
  // and the gateway use it.
  channels.reset();
  gateway.reset();
  tokens.reset();
  store.reset();
  std::error_code ignored;
  // Errors from removing the folder are swallowed, so the destructor cannot throw over a leftover
  // folder.
  std::filesystem::remove_all(profile, ignored);
}

void Harness::open(const std::string& address, const std::string& colorScheme, std::vector<std::string> languages) {
  page_.colorScheme = colorScheme;
  page_.languages = std::move(languages);
  page_.userAgent =
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";
  page_.path = address;
  startRoot(address);
}

void Harness::startRoot(const std::string& address) {
  // The old root is destroyed before a new Services replaces the one it refers to.
  root_.reset();
  services_ = std::make_unique<Services>(
      Services{*store, *gateway, *channels, ui.clock(), random, settings, page_, production_});
  services_->desktop = desktop;
  AppRoot::Hooks hooks;
  hooks.openExternal = [this](std::string url) { openedExternally.push_back(std::move(url)); };
  // A reload records the address, drops the current root, tells the driver a fresh page is ready,
  // and starts a new root at the address it was given.
  hooks.reloadPage = [this](std::string next) {
    reloads.push_back(next);
    // A new page: the old root and all it holds go, and the page is drawn from scratch.
    root_.reset();
    ui.root().pageReady();
    startRoot(next);
  };
  root_ = std::make_unique<AppRoot>(ui.root(), *services_, registry_, std::move(hooks));
  root_->start(address);
  // Returns only after the driver has run everything that was ready, so the first screen has been
  // drawn by then.
  ui.runUntilIdle();
}

void Harness::signIn(const std::string& username) {
  auto issued = service.seedUser(username);
  store->setLocalUserData("refresh_token", boost::json::string(issued.refresh));
  store->setLocalUserData("access_token", boost::json::string(issued.access));
  auto profile = identity.user(username);
  if (!profile) return;
  for (const auto& field : profile->record()) store->setLocalUserData(field.key(), field.value());
}

// The condition is checked before the deadline, so a condition that holds after the last slice
// still returns true. Each pass waits at most 5 ms for one handler.
bool Harness::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  ui.runUntilIdle();
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // restart is needed because the io context stays stopped after a run call ends with no work
    // left, and later run calls would then return at once.
    ui.context().restart();
    ui.context().run_one_for(std::chrono::milliseconds(5));
    ui.runUntilIdle();
  }
  return true;
}

// Each handler that runs resets the quiet timer. With the default of 150 ms, settle returns after
// 150 ms in which no handler ran, and in any case after 10 s.
void Harness::settle(std::chrono::milliseconds quiet) {
  auto idleSince = std::chrono::steady_clock::now();
  auto deadline = idleSince + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() - idleSince < quiet && std::chrono::steady_clock::now() < deadline) {
    ui.context().restart();
    if (ui.context().run_one_for(std::chrono::milliseconds(10)) > 0) idleSince = std::chrono::steady_clock::now();
  }
  ui.runUntilIdle();
}

void Harness::advance(base::Millis by) { ui.advance(by); }

std::string Harness::path() const { return root_ ? root_->currentPath() : std::string(); }

std::vector<devservice::LoggedRequest> Harness::requestsTo(const std::string& path) const {
  std::vector<devservice::LoggedRequest> out;
  for (auto& entry : service.requestLog())
    if (entry.path.substr(0, entry.path.find('?')) == path) out.push_back(entry);
  return out;
}

// textOf turns both a missing key and a value that is not a string into "".
std::string Harness::userText(const std::string& key) { return textOf(store->getLocalUserData(key)); }
std::string Harness::settingText(const std::string& key) { return textOf(store->getLocalSettingsData(key)); }

}  // namespace app::testing

namespace app::testing {

void addLandingStandIns(ScreenRegistry& registry) {
  // Both names are registered with the placeholder screen, so a test can see that navigation
  // reached these routes.
  for (const char* name : {"Timeline", "OnbWelcome"}) {
    registry.add(name, [](const ScreenContext& context) { return std::make_unique<UnavailableScreen>(context); });
  }
}

}  // namespace app::testing
