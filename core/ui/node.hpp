#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ui/kind.hpp"
#include "core/ui/value.hpp"

namespace ui {

class Node;

struct Prop {
  std::string name;
  Value value;
  bool operator==(const Prop&) const = default;
};

// What the page can call back on a node. Handlers are the only part of a node the page never sees:
// it only learns which events a node listens to.
struct Handlers {
  std::function<void()> tap;
  std::function<void(std::string)> input;
  std::function<void(const Value&)> change;
  std::function<void(std::size_t first, std::size_t last)> range;
  std::function<void()> refresh;
  std::function<void()> dismiss;
  std::function<void()> enter;
};

// The rows of a virtual list: the root asks only for the ones in the visible window.
struct RowSource {
  std::size_t total = 0;
  std::function<Node(std::size_t index)> row;
};

// One node of a screen's tree: a value. A screen builds a fresh tree in view(); the root compares
// it with the tree it sent last and sends the page only the difference. Keys identify a node among
// its siblings across frames; a node built without a key gets one from its kind and position.
class Node {
 public:
  Node() = default;
  explicit Node(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}

  Kind kind() const { return kind_; }
  const std::string& key() const { return key_; }
  const std::string& text() const { return text_; }
  const std::vector<Prop>& props() const { return props_; }
  const std::vector<Node>& children() const { return children_; }
  std::vector<Node>& children() { return children_; }
  // Nullptr when the node has no such property.
  const Value* prop(std::string_view name) const;
  // Bit (1 << Event) for every event the node listens to.
  std::uint8_t events() const { return events_; }
  const Handlers* handlers() const { return handlers_.get(); }
  const RowSource* rows() const { return rows_.get(); }

  // The root numbers every node it sends; the page and the test driver address nodes by it.
  std::uint64_t id() const { return id_; }
  void setId(std::uint64_t id) { id_ = id; }

  Node& key(std::string key) &;
  Node&& key(std::string key) && { return std::move(key_set(std::move(key))); }
  Node& setText(std::string text) &;
  Node&& setText(std::string text) && { return std::move(setText(std::move(text))); }
  Node& prop(std::string name, Value value) &;
  Node&& prop(std::string name, Value value) && { return std::move(prop(std::move(name), std::move(value))); }
  // Sets the property only when `when` holds, so a builder chain stays one expression.
  Node& propIf(bool when, std::string name, Value value) &;
  Node&& propIf(bool when, std::string name, Value value) && {
    return std::move(propIf(when, std::move(name), std::move(value)));
  }
  Node& removeProp(std::string_view name) &;

  // Common properties, named for readability at the call site.
  Node& disabled(bool disabled = true) & { return propIf(disabled, "disabled", true); }
  Node&& disabled(bool disabled = true) && { return std::move(this->disabled(disabled)); }
  Node& color(std::string color) & { return prop("color", std::move(color)); }
  Node&& color(std::string color) && { return std::move(this->color(std::move(color))); }
  Node& slot(std::string slot) & { return prop("slot", std::move(slot)); }
  Node&& slot(std::string slot) && { return std::move(this->slot(std::move(slot))); }
  Node& cls(std::string names) & { return prop("class", std::move(names)); }
  Node&& cls(std::string names) && { return std::move(cls(std::move(names))); }
  Node& value(Value value) & { return prop("value", std::move(value)); }
  Node&& value(Value value) && { return std::move(this->value(std::move(value))); }

  Node& onTap(std::function<void()> handler) &;
  Node&& onTap(std::function<void()> handler) && { return std::move(onTap(std::move(handler))); }
  Node& onInput(std::function<void(std::string)> handler) &;
  Node&& onInput(std::function<void(std::string)> handler) && { return std::move(onInput(std::move(handler))); }
  Node& onChange(std::function<void(const Value&)> handler) &;
  Node&& onChange(std::function<void(const Value&)> handler) && { return std::move(onChange(std::move(handler))); }
  Node& onRange(std::function<void(std::size_t, std::size_t)> handler) &;
  Node&& onRange(std::function<void(std::size_t, std::size_t)> handler) && {
    return std::move(onRange(std::move(handler)));
  }
  Node& onRefresh(std::function<void()> handler) &;
  Node&& onRefresh(std::function<void()> handler) && { return std::move(onRefresh(std::move(handler))); }
  Node& onDismiss(std::function<void()> handler) &;
  Node&& onDismiss(std::function<void()> handler) && { return std::move(onDismiss(std::move(handler))); }
  // The Return key in a text field; the field's text has reached the core before it.
  Node& onEnter(std::function<void()> handler) &;
  Node&& onEnter(std::function<void()> handler) && { return std::move(onEnter(std::move(handler))); }

  Node& add(Node child) &;
  Node&& add(Node child) && { return std::move(add(std::move(child))); }
  Node& add(std::vector<Node> children) &;
  Node&& add(std::vector<Node> children) && { return std::move(add(std::move(children))); }

  Node& setRows(std::size_t total, std::function<Node(std::size_t)> row) &;
  Node&& setRows(std::size_t total, std::function<Node(std::size_t)> row) && {
    return std::move(setRows(total, std::move(row)));
  }

  // Structural equality of what the page sees (kind, key, text, props, events, children); ids
  // and handlers are left out.
  bool sameAs(const Node& other) const;

 private:
  Node& key_set(std::string key) {
    key_ = std::move(key);
    return *this;
  }
  Handlers& writableHandlers();

  Kind kind_ = Kind::Box;
  std::uint8_t events_ = 0;
  std::uint64_t id_ = 0;
  std::string key_;
  std::string text_;
  std::vector<Prop> props_;
  std::vector<Node> children_;
  std::shared_ptr<Handlers> handlers_;
  std::shared_ptr<const RowSource> rows_;
};

inline Node& Node::key(std::string key) & { return key_set(std::move(key)); }

// Gives every child without a key one made from its kind and its place among unkeyed siblings of
// that kind ("~label.2"), and makes repeated keys unique, so the diff can pair children by key.
void assignKeys(Node& node);

}  // namespace ui
