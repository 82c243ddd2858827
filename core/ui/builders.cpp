/*
 * Each leaf builder returns one Node of its Kind, with text, key, value and props set through
 * Node's chained setters, so a view composes these calls into a tree. Composite builders reshape
 * their inputs: segments wraps each pair in a keyed button, itemSliding splits an item into item
 * and options children, and radioGroup rebuilds option nodes as radios. avatar with a name adds
 * initials and a tint derived from the name, and qr adds an SVG drawn from its text.
 */
#include "core/ui/builders.hpp"

#include "core/ui/avatar_initials.hpp"
#include "core/ui/qr.hpp"

namespace ui {

Node title(std::string text) { return Node(Kind::Title, std::move(text)); }
// The fixed key "back" lets the differ match the back button by key and kind across renders.
Node backButton() { return Node(Kind::BackButton).key("back"); }
Node button(std::string text) { return Node(Kind::Button, std::move(text)); }
Node iconButton(std::string icon) { return Node(Kind::IconButton).prop("icon", std::move(icon)); }
Node icon(std::string name) { return Node(Kind::Icon).prop("name", std::move(name)); }

Node tab(std::string key, std::string icon, std::string text) {
  return Node(Kind::Tab, std::move(text)).key(std::move(key)).prop("icon", std::move(icon));
}

Node segmentButton(std::string value, Node label) {
  // The value serves as both key and value, so each segment button is identified by what it
  // selects.
  return Node(Kind::SegmentButton).key(value).value(value).add(std::move(label));
}

Node segments(std::string selected, std::vector<std::pair<std::string, Node>> buttons) {
  Node segment(Kind::Segment);
  segment.value(std::move(selected));
  // The value is copied into each button, while each label is moved out of its pair, so the
  // buttons vector is consumed.
  for (auto& [value, label] : buttons) segment.add(segmentButton(value, std::move(label)));
  return segment;
}

Node listHeader(std::string text) { return Node(Kind::ListHeader, std::move(text)); }
Node startSlot(Node node) { return std::move(node).slot("start"); }
Node endSlot(Node node) { return std::move(node).slot("end"); }

Node itemSliding(Node item, std::vector<Node> options) {
  Node sliding(Kind::ItemSliding);
  // The outer node takes the item's key so the sliding row keeps the item's identity among its
  // siblings; the key must be read here, before the item is moved and rekeyed "item" on the next
  // line.
  sliding.key(item.key());
  sliding.add(std::move(item).key("item"));
  sliding.add(Node(Kind::ItemOptions).key("options").prop("side", "end").add(std::move(options)));
  return sliding;
}

Node itemOption(std::string text) { return Node(Kind::ItemOption, std::move(text)); }

Node avatar(std::string src) { return Node(Kind::Avatar).prop("src", std::move(src)); }
Node avatar(std::string src, std::string_view name) {
  // For "Weekend trip" the initials are "WT"; the tint is the FNV-1a hash of the name's bytes
  // modulo kAvatarTints.
  return avatar(std::move(src)).prop("initials", initialsOf(name)).prop("tint", avatarTint(name));
}
Node thumbnail(std::string src) { return Node(Kind::Thumbnail).prop("src", std::move(src)); }

Node image(std::string src, std::string width, std::string height) {
  Node image(Kind::Image);
  image.prop("src", std::move(src));
  // An empty width or height leaves that prop unset, so the image keeps its natural size instead
  // of receiving an empty length.
  if (!width.empty()) image.prop("width", std::move(width));
  if (!height.empty()) image.prop("height", std::move(height));
  return image;
}

Node video(std::string src) { return Node(Kind::Video).prop("src", std::move(src)); }
Node audio(std::string src) { return Node(Kind::Audio).prop("src", std::move(src)); }

Node label(std::string text) { return Node(Kind::Label, std::move(text)); }
// For example, label("Personal", 3) is a Label with one Badge child whose text is "3".
Node label(std::string text, std::size_t count) { return label(std::move(text)).add(badge(count)); }
Node note(std::string text) { return Node(Kind::Note, std::move(text)); }
Node span(std::string text) { return Node(Kind::Span, std::move(text)); }
Node textLink(std::string text, std::string href) {
  return Node(Kind::Link, std::move(text)).prop("href", std::move(href));
}
Node badge(std::string text) { return Node(Kind::Badge, std::move(text)); }
Node badge(std::size_t count) { return badge(std::to_string(count)); }
Node chip(std::string text) { return Node(Kind::Chip, std::move(text)); }

Node input(std::string key, std::string placeholder, std::string value) {
  return Node(Kind::Input).key(std::move(key)).prop("placeholder", std::move(placeholder)).value(std::move(value));
}

Node textarea(std::string key, std::string placeholder, std::string value, int maxLength) {
  Node area(Kind::Textarea);
  area.key(std::move(key)).prop("placeholder", std::move(placeholder)).value(std::move(value));
  // A maxLength of zero or below sets neither prop, so no counter is shown.
  if (maxLength > 0) area.prop("maxLength", maxLength).prop("counter", true);
  return area;
}

Node searchbar(std::string key, std::string placeholder, std::string value) {
  return Node(Kind::Searchbar).key(std::move(key)).prop("placeholder", std::move(placeholder)).value(std::move(value));
}

Node toggle(std::string key, std::string text, bool checked) {
  return Node(Kind::Toggle, std::move(text)).key(std::move(key)).prop("checked", checked);
}

Node checkbox(std::string key, std::string text, bool checked) {
  return Node(Kind::Checkbox, std::move(text)).key(std::move(key)).prop("checked", checked);
}

Node option(std::string value, std::string text) {
  // As with segment buttons, the value is both the key and the value.
  return Node(Kind::Option, std::move(text)).key(value).value(value);
}

Node radioGroup(std::string key, std::string selected, std::vector<Node> options) {
  Node group(Kind::RadioGroup);
  group.key(std::move(key)).value(std::move(selected));
  for (auto& choice : options) {
    // Only the option's text, key and value prop are copied onto the new Radio; any other props
    // are dropped, and an option without a value prop gives a radio without one.
    Node radio(Kind::Radio, choice.text());
    radio.key(choice.key());
    if (const Value* value = choice.prop("value")) radio.value(*value);
    group.add(std::move(radio));
  }
  return group;
}

Node select(std::string key, std::string label, std::string selected, std::vector<Node> options) {
  return Node(Kind::Select, std::move(label)).key(std::move(key)).value(std::move(selected)).add(std::move(options));
}

Node datetime(std::string key, std::string value, std::string presentation) {
  return Node(Kind::Datetime).key(std::move(key)).value(std::move(value)).prop("presentation", std::move(presentation));
}

Node progress(double value, double buffer) {
  Node bar(Kind::Progress);
  // Both numbers are passed on as given; nothing here clamps them to the range 0 to 1.
  bar.prop("value", Value(value));
  bar.prop("buffer", Value(buffer));
  return bar;
}

Node spinner() { return Node(Kind::Spinner); }
Node skeleton(int rows) { return Node(Kind::Skeleton).prop("rows", rows); }
Node fab(std::string icon) { return Node(Kind::Fab).prop("icon", std::move(icon)); }
Node refresher() { return Node(Kind::Refresher).key("refresher"); }
// C++17 sequences the first prop call, and with it qrSvg(text), before the second call's argument
// takes the text by move.
Node qr(std::string text) { return Node(Kind::Qr).prop("svg", qrSvg(text)).prop("text", std::move(text)); }

Node virtualList(std::string key, std::size_t total, std::function<Node(std::size_t)> row) {
  // Only the count and the row callback are handed to setRows; no row is built by this call.
  return Node(Kind::VirtualList).key(std::move(key)).setRows(total, std::move(row));
}

}  // namespace ui
