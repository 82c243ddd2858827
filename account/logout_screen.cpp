#include "account/logout_screen.hpp"

#include "account/auth_api.hpp"
#include "core/api/request_error.hpp"
#include "core/log/debug_log.hpp"
#include "core/ui/builders.hpp"

namespace account {

asio::awaitable<void> LogoutScreen::handleLogout() {
  auto life = this->life();
  waiting_ = true;
  ui_.changed();
  std::optional<api::Answer> answer;
  try {
    answer = co_await logout.call({}, &signal_);
  } catch (const api::RequestError& error) {
    // Nothing is deleted: the user stays signed in, on this screen.
    logging::debugLog(boost::json::string(error.what()), "Logout failed");
  }
  if (!life) co_return;
  waiting_ = false;
  if (!answer) co_return;
  services().store.removeAllLocalData();
  navigator().reloadPage("/login");
}

ui::Node LogoutScreen::view() const {
  using namespace ui;
  auto* self = this->self<LogoutScreen>();
  Node confirm = waiting_ ? Node(Kind::Button).add(spinner().key("spinner")) : button("Yes, log me out");
  return page(header(toolbar(buttons("start", backButton().onTap([self] { self->navigator().handleGoBack(); })),
                             title("Logout"))),
              content(box(icon("sad-outline").key("icon").prop("size", "large").color("medium"),
                          title(" Oh no! You're leaving... ").key("leaving"), label(" Are you sure? ").key("sure"),
                          button("Naah, just kidding").key("stay").prop("expand", "block").prop("fill", "outline").onTap([self] {
                            self->navigator().handleGoBack();
                          }),
                          std::move(confirm)
                              .key("log-me-out")
                              .prop("expand", "block")
                              .color("danger")
                              .disabled(waiting_)
                              .onTap([self] { self->run(self->handleLogout()); }))
                          .cls("ion-text-center ion-padding-top ion-margin-top"))
                  .cls("ion-padding"));
}

}  // namespace account
