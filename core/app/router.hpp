#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/routes.hpp"
#include "core/app/screen.hpp"

namespace app {

// The history of the page and the screens on it. Each entry keeps its screen alive while it is in
// the history, so coming back shows it as it was left.
//
// Navigations never nest: one asked for while another runs (a guard sending the user to "/login", a
// screen leaving as soon as it is shown) waits in a queue and runs when the current one has
// finished, so no screen is destroyed while its own code is still on the stack.
class Router {
 public:
  enum class Mode { Push, Replace, Root, Back };

  struct Hooks {
    // Before the change, with the full paths of both sides.
    std::function<void(const Location& from, const Location& to)> before;
    // After the change: the new route (null for an address no route matches).
    std::function<void(const RouteRecord* to, const Location& location)> after;
    // Makes the screen of a route; null when the route's screen is not built.
    std::function<std::unique_ptr<Screen>(const RouteMatch& match, const Location& location)> makeScreen;
    // The shown entry changed: draw it.
    std::function<void()> shown;
  };

  explicit Router(Hooks hooks) : hooks_(std::move(hooks)) {}
  ~Router();

  void navigate(std::string address, Mode mode);
  // Goes back one entry when there is one; answers whether there was.
  bool back();
  bool canGoBack() const { return stack_.size() > 1; }

  const std::string& currentPath() const;
  // The route shown now; null before the first navigation or for an unknown address.
  const RouteRecord* currentRoute() const;
  Screen* currentScreen() const;
  // The previous address recorded with the current entry (empty when none).
  const std::string& recordedBack() const;
  std::size_t depth() const { return stack_.size(); }

  // Drops every screen and entry.
  void clear();

 private:
  struct Entry {
    Location location;
    std::string fullPath;
    std::string back;
    const RouteRecord* route = nullptr;
    std::unique_ptr<Screen> screen;
  };
  struct Request {
    std::string address;
    Mode mode;
  };

  void drain();
  void perform(const Request& request);
  Entry makeEntry(const Location& location, const std::optional<RouteMatch>& match, std::string back);
  void leave(Entry& entry);

  Hooks hooks_;
  std::vector<Entry> stack_;
  std::deque<Request> queue_;
  bool busy_ = false;
  bool clearing_ = false;
};

}  // namespace app
