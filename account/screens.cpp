/*
 * Registers each account screen under its route name, paired with a factory that builds that
 * screen type from the context it is given.
 */
#include "account/screens.hpp"

#include "account/login_screen.hpp"
#include "account/logout_screen.hpp"
#include "account/out_screen.hpp"
#include "account/register_screen.hpp"
#include "account/scan_qr_screen.hpp"

namespace account {

namespace {

template <class S>
app::ScreenFactory factory() {
  // The lambda captures nothing, so one function object per screen type can be kept and called
  // repeatedly, making a new screen each time.
  return [](const app::ScreenContext& context) { return std::make_unique<S>(context); };
}

}  // namespace

void addScreens(app::ScreenRegistry& registry) {
  registry.add("Login", factory<LoginScreen>());
  registry.add("Register", factory<RegisterScreen>());
  registry.add("Out", factory<OutScreen>());
  registry.add("Logout", factory<LogoutScreen>());
  registry.add("ScanQR", factory<ScanQrScreen>());
}

}  // namespace account
