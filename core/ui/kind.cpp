/*
 * Maps kinds and events to the names the protocol carries, and back, through two tables indexed by
 * enum value, so each table's order must match its enum's declaration exactly. Name lookups scan
 * the table and return nullopt for unknown names.
 */
#include "core/ui/kind.hpp"

#include <array>

namespace ui {

namespace {

// The array size is kKindCount: more names than kinds fails to compile, fewer would leave empty
// names at the end.
constexpr std::array<std::string_view, kKindCount> kKindNames = {
    "app", "page", "header", "content", "footer", "toolbar", "title", "buttons", "back-button", "button",
    "icon-button", "icon", "segment", "segment-button", "list", "list-header", "item", "item-sliding",
    "item-options", "item-option", "avatar", "thumbnail", "image", "video", "audio", "label", "note", "text",
    "span", "link", "badge", "chip", "input", "textarea", "searchbar", "toggle", "checkbox", "radio-group",
    "radio", "select", "option", "datetime", "progress", "spinner", "skeleton", "fab", "refresher", "card",
    "grid", "row", "col", "tabs", "tab", "menu", "qr", "carousel", "virtual-list", "modal", "console", "box",
};

constexpr std::array<std::string_view, kEventCount> kEventNames = {"tap", "input", "change", "range", "refresh",
                                                                   "dismiss", "enter"};

}  // namespace

// No range check: kind must be a declared enumerator.
std::string_view kindName(Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::optional<Kind> kindFromName(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == name) return static_cast<Kind>(i);
  return std::nullopt;
}

std::string_view eventName(Event event) { return kEventNames[static_cast<std::size_t>(event)]; }

std::optional<Event> eventFromName(std::string_view name) {
  for (std::size_t i = 0; i < kEventNames.size(); ++i)
    if (kEventNames[i] == name) return static_cast<Event>(i);
  return std::nullopt;
}

}  // namespace ui
