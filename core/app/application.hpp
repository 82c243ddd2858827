#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/json/object.hpp>

#include "core/base/asio.hpp"
#include "core/base/clock.hpp"
#include "core/ui/gallery_screen.hpp"
#include "core/ui/root.hpp"

namespace app {

// What the page told the core about itself when it started.
struct PageInfo {
  std::string userAgent;
  std::string colorScheme;  // "dark" or "light"
  std::vector<std::string> languages;
  std::string path;
  int protocol = 0;
};

// The core's end of the bridge: page frames come in on the core thread, render and overlay frames
// go out through `sendToPage`. Until the router exists, "/" shows the splash and, outside
// production builds, "/test" the kit's gallery.
class Application {
 public:
  using SendToPage = std::function<void(std::string)>;

  // `executor` is the core thread's. Without one the application keeps a loop of its own and runs
  // it after every page frame, so everything a frame starts still happens, only its timers wait
  // for the next frame.
  explicit Application(SendToPage sendToPage, asio::any_io_executor executor = {},
                       std::optional<bool> production = std::nullopt);
  ~Application();

  void onPageFrame(std::string_view text);
  const PageInfo& page() const { return page_; }
  std::uint64_t lastDrawnFrame() const { return lastDrawn_; }
  ui::Root& root() { return *root_; }

 private:
  void onReady(const boost::json::object& frame);
  void onProbe(const boost::json::object& frame);
  void route(const std::string& path);
  void runOwnLoop();

  SendToPage sendToPage_;
  bool production_;
  std::unique_ptr<asio::io_context> ownLoop_;
  base::SteadyClock clock_;
  std::unique_ptr<ui::Root> root_;
  std::unique_ptr<ui::GalleryScreen> gallery_;
  PageInfo page_;
  std::uint64_t lastDrawn_ = 0;
};

// The splash: the logo and " Loading... ".
ui::Node splashView();

}  // namespace app
