#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/app/live_services.hpp"
#include "core/app/navigator.hpp"
#include "core/app/route_guard.hpp"
#include "core/app/router.hpp"
#include "core/app/screen.hpp"
#include "core/app/services.hpp"
#include "core/app/side_menu.hpp"
#include "core/ui/root.hpp"

namespace report {
class Reporter;
}

namespace app {

// The application root of one page: the router with its routes and guard, the shared state, the
// side menu, and the start and mount steps. A new page (a restart after sign-out) gets a new one.
class AppRoot final : public Navigator {
 public:
  // What only the window can do. Either may be empty (tests); a missing reloadPage starts over
  // nothing and leaves the caller to rebuild the root.
  struct Hooks {
    std::function<void(std::string address)> reloadPage;
    std::function<void(std::string url)> openExternal;
  };

  AppRoot(ui::Root& root, Services& services, const ScreenRegistry& registry, Hooks hooks);
  ~AppRoot() override;

  // Resolves the first address and mounts the interface.
  void start(const std::string& address);

  void push(std::string address) override;
  void replace(std::string address) override;
  void setRoot(std::string address) override;
  void handleGoBack() override;
  void reloadPage(std::string address) override;
  void openExternal(std::string url) override;
  void openSideMenu() override;
  void closeSideMenu() override;
  const std::string& currentPath() const override { return router_.currentPath(); }
  bool hasScreen(const std::string& address) const override;

  SharedState& shared() { return shared_; }
  Router& router() { return router_; }
  const SideMenu& sideMenu() const { return sideMenu_; }
  const RouteGuard& guard() const { return guard_; }
  LiveServices& live() { return live_; }

 private:
  std::unique_ptr<Screen> makeScreen(const RouteMatch& match, const Location& location);
  void afterEach(const RouteRecord* to, const Location& location);
  void shown();
  void mounted();
  ui::Node view() const;

  ui::Root& root_;
  Services& services_;
  const ScreenRegistry& registry_;
  Hooks hooks_;
  SharedState shared_;
  RouteGuard guard_;
  SideMenu sideMenu_;
  LiveServices live_;
  // Shared with reports still being sent when the page goes.
  std::shared_ptr<report::Reporter> reporter_;
  // Declared last: its screens go first, while everything they use still exists.
  Router router_;
};

// The screens the root itself provides: the splash and, outside production builds, the gallery.
void addRootScreens(ScreenRegistry& registry, bool production);

}  // namespace app
