#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/asio.hpp"
#include "core/ui/root.hpp"

namespace ui {

struct SheetEntry {
  SheetEntry(std::string text, std::string role = {}) : text(std::move(text)), role(std::move(role)) {}
  SheetEntry(const char* text) : text(text) {}
  std::string text;
  std::string role;  // "destructive" draws the entry in the warning colour
};

struct AlertButton {
  AlertButton(std::string text, std::string role = {}) : text(std::move(text)), role(std::move(role)) {}
  AlertButton(const char* text) : text(text) {}
  std::string text;
  std::string role;  // "cancel", "confirm", "destructive" or empty
};

struct PromptInput {
  PromptInput(std::string name, std::string placeholder = {}, std::string value = {}, std::string type = "text")
      : name(std::move(name)), placeholder(std::move(placeholder)), value(std::move(value)), type(std::move(type)) {}
  std::string name;
  std::string placeholder;
  std::string value;
  std::string type;
};

// A screen's handle on the page: it asks for a new frame when the screen's state changed and opens
// overlays the screen's steps wait for. Everything it opened closes when it goes away (with the
// screen), and whoever waits on it gets no answer.
class Ui {
 public:
  explicit Ui(Root& root) : root_(root) {}
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;
  ~Ui() { root_.closeOwnedBy(this); }

  Root& root() { return root_; }
  // The screen's state changed outside a page event (a request answered, a timer fired).
  void changed() { root_.invalidate(); }

  // The confirmation every destructive action goes through: header "Action confirmation", the
  // message, "Cancel" and `confirmLabel`. True only when closed through the confirm button.
  asio::awaitable<bool> confirm(std::string message, std::string confirmLabel);
  // The same under the name the destructive actions' descriptions give it.
  asio::awaitable<bool> confirmAction(std::string message, std::string confirmLabel) {
    return confirm(std::move(message), std::move(confirmLabel));
  }
  // The entries in the given order, "Cancel" last; answers the chosen entry's text.
  asio::awaitable<std::optional<std::string>> actionSheet(std::string header, std::vector<SheetEntry> entries);
  // Answers the text of the button it was closed with (none for a tap outside or Escape).
  asio::awaitable<std::optional<std::string>> alert(std::string header, std::string message,
                                                    std::vector<AlertButton> buttons = {{"OK", "confirm"}},
                                                    std::string cssClass = {});
  // Answers the inputs' values by name when closed through `okLabel`.
  asio::awaitable<std::optional<std::map<std::string, std::string>>> prompt(std::string header,
                                                                            std::vector<PromptInput> inputs,
                                                                            std::string okLabel = "OK",
                                                                            std::string message = {});
  // Shown for `durationMs` of the core's clock; nothing waits for it.
  void toast(std::string text, int durationMs) { root_.toast(std::move(text), durationMs); }
  // A sheet drawn from `view`; answers what closeModal gave, or none when dragged closed.
  asio::awaitable<std::optional<std::string>> modal(ModalSpec spec, View view);
  // Closes the newest modal this screen opened, answering `value`.
  void closeModal(std::string value = {});

  // Runs a screen's step on the core loop; the screen is rendered again when it ends.
  void spawn(asio::awaitable<void> step);

 private:
  asio::awaitable<std::optional<OverlayAnswer>> open(boost::json::object spec);
  asio::awaitable<std::optional<OverlayAnswer>> openModal(ModalSpec spec, View view);

  Root& root_;
};

}  // namespace ui
