#pragma once

#include <optional>
#include <string>

#include "core/app/bottom_menu.hpp"
#include "core/app/screen.hpp"

namespace app {

// What a route shows while this version has no screen for it: the screen's title, the way back
// and one line saying so, so that no place the interface leads to is a dead end. The main screens
// keep the bottom menu at their foot.
class UnavailableScreen final : public Screen {
 public:
  explicit UnavailableScreen(const ScreenContext& context);

  ui::Node view() const override;

 private:
  std::string title_;
  std::optional<BottomMenu> bottomMenu_;
};

// The line the page shows.
inline constexpr const char* kNotAvailableYet = "This is not available in this version yet.";

// The title the route's own screen has ("Wallet" for "/wallet", "@bob" for "/user/bob").
std::string screenTitle(const RouteRecord& route, const RouteParams& params);

}  // namespace app
