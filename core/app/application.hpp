#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "core/base/asio.hpp"

namespace app {

// What the page told the core about itself when it started.
struct PageInfo {
  std::string userAgent;
  std::string colorScheme;  // "dark" or "light"
  std::vector<std::string> languages;
  std::string path;
};

// The core's end of the bridge: page frames come in on the core thread, render frames go out
// through `sendToPage`. Until the router exists, every started page is shown the splash.
class Application {
 public:
  using SendToPage = std::function<void(std::string)>;

  explicit Application(SendToPage sendToPage);

  void onPageFrame(std::string_view text);
  const PageInfo& page() const { return page_; }
  std::uint64_t lastDrawnFrame() const { return lastDrawn_; }

 private:
  void onReady(const boost::json::object& frame);
  void render(boost::json::value root);

  SendToPage sendToPage_;
  PageInfo page_;
  std::uint64_t frameSeq_ = 0;
  std::uint64_t lastDrawn_ = 0;
};

// The splash: the logo and " Loading... ".
boost::json::value splashTree();

}  // namespace app
