#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "core/app/navigator.hpp"
#include "core/app/services.hpp"
#include "core/ui/node.hpp"

namespace app {

// The side menu over the whole window: who is signed in, and the ways to the rest of the
// interface. It is closed and cannot be opened on the sign-in, onboarding, splash, call and
// conversation screens.
class SideMenu {
 public:
  SideMenu(Services& services, Navigator& navigator, asio::any_io_executor executor);

  // Follows the route shown now.
  void routeChanged(const std::string& routeName);
  void open();
  void close() { open_ = false; }

  bool enabled() const { return enabled_; }
  bool isOpen() const { return open_; }
  ui::Node view() const;

 private:
  // The signed-in user's values, read from the store.
  void readValues();
  ui::Node headerView() const;
  ui::Node entry(std::string key, std::string icon, std::string text, std::string address, bool asRoot) const;
  ui::Node external(std::string key, std::string icon, std::string text, std::string url) const;
  SideMenu* self() const { return const_cast<SideMenu*>(this); }
  // Closes the menu and runs `then` once the page has been sent the closed menu.
  void closeThen(std::function<void()> then);

  Services& services_;
  Navigator& navigator_;
  asio::any_io_executor executor_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool enabled_ = false;
  bool open_ = false;

  std::string avatar_;
  std::string fullName_;
  std::string username_;
  bool hasDigitalId_ = false;
  bool callsInsteadOfContacts_ = false;
};

// Route names on which the side menu is closed and disabled.
bool sideMenuDisabledOn(const std::string& routeName);

}  // namespace app
