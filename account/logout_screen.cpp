/*
 * Renders the sign-out question and runs the sign-out when "Yes, log me out" is tapped.
 * `handleLogout` sets `waiting_` so the action button shows its busy state, calls the logout
 * endpoint, and proceeds only when an answer came back. On success it wipes every local record
 * first and then reloads the page at "/login", so the new page starts from an empty store.
 */
#include "account/logout_screen.hpp"

#include "account/auth_api.hpp"
#include "account/auth_layout.hpp"
#include "core/api/request_error.hpp"
#include "core/log/debug_log.hpp"
#include "core/ui/builders.hpp"

namespace account {

asio::awaitable<void> LogoutScreen::handleLogout() {
  // Taken before the await, so the code after it can tell whether the screen still exists.
  auto life = this->life();
  waiting_ = true;
  // Redraws before the request starts, so the busy state is visible while it runs.
  ui_.changed();
  std::optional<api::Answer> answer;
  try {
    answer = co_await logout.call({}, &signal_);
  } catch (const api::RequestError& error) {
    // Nothing is deleted: the user stays signed in, on this screen.
    logging::debugLog(boost::json::string(error.what()), "Logout failed");
  }
  // If the screen was destroyed during the request, no member may be touched.
  if (!life) co_return;
  waiting_ = false;
  // No answer means the request threw; the user stays signed in and the button is usable again.
  if (!answer) co_return;
  services().store.removeAllLocalData();
  navigator().reloadPage("/login");
}

ui::Node LogoutScreen::view() const {
  using namespace ui;
  // The tap handlers capture this pointer, because `view` is const but the handlers change screen
  // state.
  auto* self = this->self<LogoutScreen>();
  return page(header(toolbar(buttons("start", backButton().onTap([self] { self->navigator().handleGoBack(); })),
                             title("Logout"))),
              content(box(image("/images/logo-pic.svg", "96px", "96px").prop("alt", "tessary").key("logo"))
                          .cls("ion-text-center ion-padding-top ion-margin-top"),
                      card(title(" Oh no! You're leaving... ").key("leaving").cls("ion-text-center"),
                           text(span(" Are you sure? ")).key("sure").cls("ion-text-center"),
                           button("Naah, just kidding")
                               .key("stay")
                               .prop("expand", "block")
                               .prop("fill", "outline")
                               .cls("ion-margin-top")
                               .onTap([self] { self->navigator().handleGoBack(); }),
                           actionButton("log-me-out", "Yes, log me out", waiting_)
                               .color("danger")
                               .onTap([self] { self->run(self->handleLogout()); })))
                  .cls("ion-padding"));
}

}  // namespace account
