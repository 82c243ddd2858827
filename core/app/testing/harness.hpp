#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/api/gateway.hpp"
#include "core/app/app_root.hpp"
#include "core/app/screen.hpp"
#include "core/app/services.hpp"
#include "core/app/store_tokens.hpp"
#include "core/base/random.hpp"
#include "core/log/logger.hpp"
#include "core/socket/channel_factory.hpp"
#include "core/store/local_store.hpp"
#include "core/ui/test_driver.hpp"
#include "devservice/calls/call_intents.hpp"
#include "devservice/files/file_store.hpp"
#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"

namespace app::testing {

// A screen test's world: the service double (with its demo users) over real loopback TLS, a local
// store in a fresh profile folder, the gateway and channels on the test driver's loop and manual
// clock, and the application root drawing into the test driver.
//   Harness h(account::addScreens);
//   h.signIn("alice");
//   h.open("/chats");
//   EXPECT_EQ(h.path(), "/chats");
class Harness {
 public:
  explicit Harness(std::function<void(ScreenRegistry&)> addScreens = {}, bool production = false);
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Starts the page at `address`, as the window does when the page says it is ready.
  void open(const std::string& address, const std::string& colorScheme = "light",
            std::vector<std::string> languages = {"en-US", "en"});
  // Stores tokens of a demo user of the double and the profile a finished sign-in leaves.
  void signIn(const std::string& username);

  // Runs the loop in real time until `condition` holds; answers whether it did in time.
  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Runs the loop until nothing has happened for a moment: the answers on their way have arrived.
  void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(150));
  // Moves the manual clock on and runs what came due.
  void advance(base::Millis by);

  // The full path shown now.
  std::string path() const;
  AppRoot& root() { return *root_; }
  // Requests the double received at `path` (query ignored), in order.
  std::vector<devservice::LoggedRequest> requestsTo(const std::string& path) const;
  // A "localUserData" or "localSettingsData" value as text ("" when missing).
  std::string userText(const std::string& key);
  std::string settingText(const std::string& key);

  devservice::DevService service;
  devservice::Identity identity{service};
  devservice::Messaging messaging{service, &identity};
  devservice::CallIntents calls{service};
  devservice::FileStore files{service};
  ui::TestDriver ui;
  base::SeededRandom random{7};
  std::filesystem::path profile;
  // The window's dialogs as a test fakes them; set before open().
  Desktop* desktop = nullptr;
  base::Settings settings;
  std::unique_ptr<store::LocalStore> store;
  std::unique_ptr<StoreTokens> tokens;
  std::unique_ptr<api::Gateway> gateway;
  std::unique_ptr<realtime::ChannelFactory> channels;
  std::unique_ptr<logging::Logger> logger;
  // Every log entry written, as the console got it.
  std::vector<std::string> logged;
  // Addresses the root asked the window to open in the system browser, and to reload at.
  std::vector<std::string> openedExternally;
  std::vector<std::string> reloads;

 private:
  void startRoot(const std::string& address);

  ScreenRegistry registry_;
  bool production_;
  PageInfo page_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<AppRoot> root_;
};

// Stand-ins for the timeline and the onboarding's first screen, which a sign-in or a registration
// lands on once this version has them (until then it lands on the chats): tests of those steps
// register them to see where the full application goes.
void addLandingStandIns(ScreenRegistry& registry);

}  // namespace app::testing
