#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ui/node.hpp"

// The screen-side vocabulary: one call per visible thing, so a view reads like the screen's
// description:
//   page(header(toolbar(backButton(), title("Chat search"))), content(list(rows)))
namespace ui {

// Children may be given as nodes, lists of nodes, or optional nodes (left out when empty).
inline void addChild(Node& parent, Node child) { parent.add(std::move(child)); }
inline void addChild(Node& parent, std::vector<Node> children) { parent.add(std::move(children)); }
inline void addChild(Node& parent, std::optional<Node> child) {
  if (child) parent.add(std::move(*child));
}

template <class... Children>
Node node(Kind kind, Children&&... children) {
  Node parent(kind);
  (addChild(parent, std::forward<Children>(children)), ...);
  return parent;
}

// Structure
template <class... C> Node page(C&&... c) { return node(Kind::Page, std::forward<C>(c)...); }
template <class... C> Node header(C&&... c) { return node(Kind::Header, std::forward<C>(c)...); }
template <class... C> Node content(C&&... c) { return node(Kind::Content, std::forward<C>(c)...); }
template <class... C> Node footer(C&&... c) { return node(Kind::Footer, std::forward<C>(c)...); }
template <class... C> Node toolbar(C&&... c) { return node(Kind::Toolbar, std::forward<C>(c)...); }
// A group of toolbar buttons at "start" or "end".
template <class... C> Node buttons(std::string side, C&&... c) {
  return node(Kind::Buttons, std::forward<C>(c)...).slot(std::move(side));
}
template <class... C> Node box(C&&... c) { return node(Kind::Box, std::forward<C>(c)...); }
template <class... C> Node card(C&&... c) { return node(Kind::Card, std::forward<C>(c)...); }
template <class... C> Node grid(C&&... c) { return node(Kind::Grid, std::forward<C>(c)...); }
template <class... C> Node row(C&&... c) { return node(Kind::Row, std::forward<C>(c)...); }
template <class... C> Node col(C&&... c) { return node(Kind::Col, std::forward<C>(c)...); }
template <class... C> Node carousel(C&&... c) { return node(Kind::Carousel, std::forward<C>(c)...); }
template <class... C> Node menu(C&&... c) { return node(Kind::Menu, std::forward<C>(c)...); }
template <class... C> Node tabs(C&&... c) { return node(Kind::Tabs, std::forward<C>(c)...); }
template <class... C> Node list(C&&... c) { return node(Kind::List, std::forward<C>(c)...); }
template <class... C> Node item(C&&... c) { return node(Kind::Item, std::forward<C>(c)...); }
// Text made of spans and links.
template <class... C> Node text(C&&... c) { return node(Kind::Text, std::forward<C>(c)...); }

Node title(std::string text);
Node backButton();
Node button(std::string text);
Node iconButton(std::string icon);
Node icon(std::string name);
Node tab(std::string key, std::string icon, std::string text);

// Segments: the buttons are keyed by their values; `selected` is the value shown as chosen.
Node segmentButton(std::string value, Node label);
Node segments(std::string selected, std::vector<std::pair<std::string, Node>> buttons);

Node listHeader(std::string text);
// A node placed in the start or end slot of an item or toolbar.
Node startSlot(Node node);
Node endSlot(Node node);
// An item with swipe actions; `options` are itemOption nodes, shown when swiping from the end.
Node itemSliding(Node item, std::vector<Node> options);
Node itemOption(std::string text);

Node avatar(std::string src);
// The same with the name's initials on the name's colour beneath the picture: what shows while the
// picture loads, and for good when it cannot be had.
Node avatar(std::string src, std::string_view name);
Node thumbnail(std::string src);
// Width and height as CSS lengths ("400px"); empty leaves the image its natural size.
Node image(std::string src, std::string width = {}, std::string height = {});
Node video(std::string src);
Node audio(std::string src);

Node label(std::string text);
// A label with a count beside it ("Personal" and a badge with 3).
Node label(std::string text, std::size_t count);
Node note(std::string text);
Node span(std::string text);
Node textLink(std::string text, std::string href);
Node badge(std::string text);
Node badge(std::size_t count);
Node chip(std::string text);

// Fields are uncontrolled: the page reports every change; `value` reaches the field only when it
// differs from what the page last reported, that is when the core sets it on purpose.
Node input(std::string key, std::string placeholder, std::string value = {});
// A textarea with a character counter against `maxLength` (0: no maximum, no counter).
Node textarea(std::string key, std::string placeholder, std::string value = {}, int maxLength = 0);
// Debouncing is the screen's: the page reports every keystroke.
Node searchbar(std::string key, std::string placeholder, std::string value = {});
Node toggle(std::string key, std::string text, bool checked);
Node checkbox(std::string key, std::string text, bool checked);
Node option(std::string value, std::string text);
Node radioGroup(std::string key, std::string selected, std::vector<Node> options);
Node select(std::string key, std::string label, std::string selected, std::vector<Node> options);
// `value` is an ISO 8601 date-time; `presentation` is "date", "time" or "date-time".
Node datetime(std::string key, std::string value, std::string presentation = "date-time");

// Value and buffer between 0 and 1; a buffer below 1 shows the buffered part.
Node progress(double value, double buffer = 1.0);
Node spinner();
// Placeholder rows shown while a list loads.
Node skeleton(int rows);
Node fab(std::string icon);
Node refresher();
// Drawn from an SVG the core makes from `text`.
Node qr(std::string text);

// A long list whose rows are made on demand: only the visible window (and a margin around it) is
// built and sent. Rows should carry keys of their own (a row's identity, not its index).
Node virtualList(std::string key, std::size_t total, std::function<Node(std::size_t)> row);

}  // namespace ui
