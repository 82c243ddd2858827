/*
 * Builds the shared parts of the sign-in screens as UI node trees: the page frame with logo,
 * heading card, footer and optional progress bar, the action button and the form field.
 */
#include "account/auth_layout.hpp"

#include "core/ui/builders.hpp"

namespace account {

namespace {
constexpr const char* kLogo = "/images/logo-pic.svg";
}

ui::Node authPage(std::string heading, ui::Node form, ui::Node footer, std::optional<double> progress) {
  using namespace ui;
  std::optional<Node> bar;
  // Without a progress value the toolbar gets an empty optional and shows no bar.
  if (progress) bar = ui::progress(*progress).key("progress");
  return page(header(toolbar(std::move(bar))).cls("ion-no-border auth-header"),
              content(box(image(kLogo, "96px", "96px").prop("alt", "tessary").key("logo"))
                          .cls("ion-text-center ion-padding-top ion-margin-top"),
                      card(title(std::move(heading)).key("heading").cls("ion-text-center ion-margin-bottom"),
                           std::move(form))
                          .key("form-card"),
                      std::move(footer).cls("ion-text-center"))
                  .cls("ion-padding"));
}

ui::Node actionButton(std::string key, std::string label, bool waiting) {
  // While waiting, the button is a bare Button holding only a spinner, so the label is dropped,
  // and it is disabled so a second tap cannot start another request.
  ui::Node button = waiting ? ui::Node(ui::Kind::Button).add(ui::spinner().key("spinner").prop("name", "crescent"))
                            : ui::button(std::move(label));
  return std::move(button).key(std::move(key)).prop("expand", "block").cls("ion-margin-top").disabled(waiting);
}

ui::Node field(std::string key, std::string label, std::string placeholder, std::string value,
               std::function<void(std::string)> onInput) {
  return ui::item(ui::input(std::move(key), std::move(placeholder), std::move(value))
                      .prop("label", std::move(label))
                      .prop("labelPlacement", "floating")
                      .onInput(std::move(onInput)));
}

}  // namespace account
