#include "account/out_screen.hpp"

#include "core/ui/builders.hpp"

namespace account {

ui::Node OutScreen::view() const {
  using namespace ui;
  auto* navigator = &this->navigator();
  return page(content(box(icon("log-out-outline").key("icon").prop("size", "large").color("medium"),
                          title(" The session was terminated ").key("heading"),
                          label(" Please log in again to continue using the app ").key("explanation"),
                          button(" Log in ").key("log-in").prop("expand", "block").onTap([navigator] {
                            navigator->setRoot("/login");
                          }))
                          .cls("ion-text-center ion-padding-top ion-margin-top"))
                  .cls("ion-padding"));
}

}  // namespace account
