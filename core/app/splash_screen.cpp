#include "core/app/splash_screen.hpp"

#include "core/app/way_back.hpp"
#include "core/ui/builders.hpp"

namespace app {

namespace {

std::optional<std::string> storedText(const store::LocalStore::Value& value) {
  if (!value || !value->is_string()) return std::nullopt;
  return std::string(value->get_string());
}

}  // namespace

ui::Node splashView() {
  return ui::page(ui::image("/images/logo-pic.svg", "120px", "120px").prop("alt", "tessary").key("logo"),
                  ui::label(" Loading... ").key("loading"))
      .cls("splash");
}

ui::Node SplashScreen::view() const { return splashView(); }

void SplashScreen::willEnter() {
  if (mounted_) return;
  mounted_ = true;
  auto& store = services().store;
  // Without a session the user signs in first; the steps below still run, and the route guard
  // keeps the user on "/login" whatever they choose.
  if (!storedText(store.getLocalUserData("access_token"))) navigator().replace("/login");
  auto& pushLink = context_.shared.pushLink;
  if (pushLink.pnLink()) {
    auto link = *pushLink.pnLink();
    pushLink.clearPnLink();
    navigator().replace(link);
    return;
  }
  if (storedText(store.getLocalSettingsData("restoreApplicationStateValue")) == "true") {
    navigator().replace(storedText(store.getLocalUserData("session_last_url")).value_or(landingAddress(navigator(), {"/timeline"})));
    return;
  }
  navigator().replace(landingAddress(navigator(), {"/timeline"}));
}

}  // namespace app
