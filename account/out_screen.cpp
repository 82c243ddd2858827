/*
 * Renders the notice shown after a session ended, with a "Log in" button that replaces the
 * navigation root with "/login".
 */
#include "account/out_screen.hpp"

#include "account/auth_layout.hpp"
#include "core/ui/builders.hpp"

namespace account {

ui::Node OutScreen::view() const {
  using namespace ui;
  auto* navigator = &this->navigator();
  return authPage(" The session was terminated ",
                  box(text(span(" Please log in again to continue using the app ")).key("explanation").cls("ion-text-center"),
                      actionButton("log-in", " Log in ", false).onTap([navigator] { navigator->setRoot("/login"); })),
                  box(), std::nullopt);
}

}  // namespace account
