/*
 * Builds the JSON specs for confirmations, action sheets, alerts and prompts, opens them on the
 * Root and turns the page's answer into what each screen step awaits. open and openModal wrap
 * Root's handler-taking calls in an awaitable; the public coroutines await them and map the
 * answer's role, button index and values to a bool, a text or a map of values. spawn runs a step
 * on the root's executor and invalidates the root when the step ends, provided the root is still
 * alive.
 */
#include "core/ui/ui.hpp"

#include <cstdio>
#include <exception>

#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ui {

namespace json = boost::json;

namespace {

// The role key is left out when the role is empty, so a plain button carries only its text.
json::object button(const std::string& text, const std::string& role) {
  json::object out{{"text", text}};
  if (!role.empty()) out.emplace("role", role);
  return out;
}

}  // namespace

// Not coroutines themselves (g++ 12 mishandles lambdas that take over a coroutine's parameters):
// they hand back the awaitable the overlay's answer completes.
asio::awaitable<std::optional<OverlayAnswer>> Ui::open(json::object spec) {
  // The initiation runs when the awaitable is awaited and hands Root the completion handler; the
  // owner pointer is what closeOwnedBy and topModal match overlays against.
  return asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<OverlayAnswer>)>(
      [root = &root_, owner = static_cast<const void*>(this), spec = std::move(spec)](OverlayHandler handler) mutable {
        root->openOverlay(std::move(spec), owner, std::move(handler));
      },
      asio::use_awaitable);
}

asio::awaitable<std::optional<OverlayAnswer>> Ui::openModal(ModalSpec spec, View view) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<OverlayAnswer>)>(
      [root = &root_, owner = static_cast<const void*>(this), spec = std::move(spec),
       view = std::move(view)](OverlayHandler handler) mutable {
        root->openModal(std::move(spec), std::move(view), owner, std::move(handler));
      },
      asio::use_awaitable);
}

// The coroutines below touch no member after their first suspension: the handle may be gone by
// the time the page answers (they then resume with no answer).
namespace {

// Specs are made outside the coroutines: g++ 12 miscompiles braced lists of string literals
// inside a coroutine body.
json::object confirmSpec(std::string message, const std::string& confirmLabel) {
  // Cancel is button 0 and the confirm label is button 1; confirmed relies on this index.
  json::array buttons{button("Cancel", "cancel"), button(confirmLabel, "confirm")};
  return json::object{{"kind", "alert"},
                      {"header", "Action confirmation"},
                      {"message", std::move(message)},
                      {"cssClass", "alert-confirm-action"},
                      {"buttons", std::move(buttons)}};
}

json::object sheetSpec(std::string header, const std::vector<SheetEntry>& entries) {
  json::array buttons;
  for (const auto& entry : entries) buttons.push_back(button(entry.text, entry.role));
  // Cancel goes after the entries, so its index equals entries.size(). With two entries, indices 0
  // and 1 answer their texts, and 2 (Cancel) falls outside the range that actionSheet checks, so
  // it answers none.
  buttons.push_back(button("Cancel", "cancel"));
  return json::object{{"kind", "action-sheet"}, {"header", std::move(header)}, {"buttons", std::move(buttons)}};
}

json::object alertSpec(std::string header, std::string message, const std::vector<AlertButton>& buttons,
                       std::string cssClass) {
  json::array sent;
  // Buttons are sent in the order given, so the answered index maps straight back into buttons.
  for (const auto& entry : buttons) sent.push_back(button(entry.text, entry.role));
  json::object spec{{"kind", "alert"}, {"header", std::move(header)}, {"message", std::move(message)}, {"buttons", std::move(sent)}};
  if (!cssClass.empty()) spec.emplace("cssClass", std::move(cssClass));
  return spec;
}

json::object promptSpec(std::string header, const std::vector<PromptInput>& inputs, const std::string& okLabel,
                        std::string message) {
  json::array fields;
  // Each input sends all four fields, even when they are empty.
  for (const auto& input : inputs)
    fields.push_back(json::object{
        {"name", input.name}, {"type", input.type}, {"placeholder", input.placeholder}, {"value", input.value}});
  json::array buttons{button("Cancel", "cancel"), button(okLabel, "confirm")};
  json::object spec{{"kind", "prompt"}, {"header", std::move(header)}, {"inputs", std::move(fields)}, {"buttons", std::move(buttons)}};
  if (!message.empty()) spec.emplace("message", std::move(message));
  return spec;
}

// Only the inputs asked for are answered, each one present even when the page sent none.
std::map<std::string, std::string> promptValues(const std::vector<PromptInput>& inputs, const OverlayAnswer& answer) {
  // With inputs {text} and answered values {text: "milk", other: "x"}, the result is {text:
  // "milk"}; if no values are answered, the result is {text: ""}.
  std::map<std::string, std::string> values;
  for (const auto& input : inputs) {
    auto found = answer.values.find(input.name);
    values[input.name] = found == answer.values.end() ? std::string() : found->second;
  }
  return values;
}

// Both the role and the index must match: button 1 is the confirm button in both confirmSpec and
// promptSpec.
bool confirmed(const std::optional<OverlayAnswer>& answer) {
  // Only the confirm button counts: the backdrop, Escape and "Cancel" all answer false.
  return answer && answer->role == "confirm" && answer->button == 1;
}

}  // namespace

asio::awaitable<bool> Ui::confirm(std::string message, std::string confirmLabel) {
  auto answer = co_await open(confirmSpec(std::move(message), confirmLabel));
  co_return confirmed(answer);
}

asio::awaitable<std::optional<std::string>> Ui::actionSheet(std::string header, std::vector<SheetEntry> entries) {
  auto answer = co_await open(sheetSpec(std::move(header), entries));
  // Any index outside the entries, such as Cancel, a negative index, or no answer at all, gives
  // none.
  if (!answer || answer->button < 0 || answer->button >= static_cast<int>(entries.size())) co_return std::nullopt;
  co_return entries[static_cast<std::size_t>(answer->button)].text;
}

asio::awaitable<std::optional<std::string>> Ui::alert(std::string header, std::string message,
                                                      std::vector<AlertButton> buttons, std::string cssClass) {
  auto answer = co_await open(alertSpec(std::move(header), std::move(message), buttons, std::move(cssClass)));
  // No Cancel is added here, so only a tap outside, Escape or an out-of-range index gives none.
  if (!answer || answer->button < 0 || answer->button >= static_cast<int>(buttons.size())) co_return std::nullopt;
  co_return buttons[static_cast<std::size_t>(answer->button)].text;
}

asio::awaitable<std::optional<std::map<std::string, std::string>>> Ui::prompt(std::string header,
                                                                              std::vector<PromptInput> inputs,
                                                                              std::string okLabel, std::string message) {
  auto answer = co_await open(promptSpec(std::move(header), inputs, okLabel, std::move(message)));
  if (!confirmed(answer)) co_return std::nullopt;
  co_return promptValues(inputs, *answer);
}

asio::awaitable<std::optional<std::string>> Ui::modal(ModalSpec spec, View view) {
  auto answer = co_await openModal(std::move(spec), std::move(view));
  if (!answer) co_return std::nullopt;
  // An answer without "value" gives "" rather than none, so a sheet that was dragged closed (no
  // answer) can be told apart from closeModal with an empty value.
  auto value = answer->values.find("value");
  co_return value == answer->values.end() ? std::string() : value->second;
}

void Ui::closeModal(std::string value) {
  // Only the newest modal opened by this Ui is closed; if there is none, the call does nothing.
  auto id = root_.topModal(this);
  if (!id) return;
  OverlayAnswer answer;
  answer.role = "close";
  answer.values["value"] = std::move(value);
  root_.closeOverlay(id, std::move(answer));
}

void Ui::spawn(asio::awaitable<void> step) {
  asio::co_spawn(root_.executor(), std::move(step),
                 [root = &root_, alive = root_.lifetime()](std::exception_ptr failure) {
                   if (failure) {
                     // Failures are printed and not rethrown, and the root is still invalidated,
                     // so any state a step changed before it threw is still rendered.
                     try {
                       std::rethrow_exception(failure);
                     } catch (const std::exception& error) {
                       std::fprintf(stderr, "tessary: a step failed: %s\n", error.what());
                     } catch (...) {
                       std::fprintf(stderr, "tessary: a step failed\n");
                     }
                   }
                   if (alive.lock()) root->invalidate();
                 });
}

}  // namespace ui
