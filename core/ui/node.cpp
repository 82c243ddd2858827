/*
 * Builder methods and tree helpers for Node. Every setter returns the node, so calls chain. Props
 * are an ordered list in which setting an existing name overwrites it where it stands. Each event
 * setter both raises the event's bit in events_ and stores the callback in a handler block that
 * copies of the node share until one of them writes to it. sameAs compares only what the page
 * sees. assignKeys walks a finished tree, gives unkeyed children generated keys and renames
 * repeated ones, so siblings can be paired by key.
 */
#include "core/ui/node.hpp"

#include <array>
#include <unordered_set>

namespace ui {

// Linear search that returns the first match; the setter below keeps each name unique, so there is
// at most one match.
const Value* Node::prop(std::string_view name) const {
  for (const auto& prop : props_)
    if (prop.name == name) return &prop.value;
  return nullptr;
}

Node& Node::setText(std::string text) & {
  text_ = std::move(text);
  return *this;
}

// Overwrites a property of the same name where it stands, or else appends a new one, so a name
// appears at most once and keeps its first-set position.
Node& Node::prop(std::string name, Value value) & {
  for (auto& prop : props_) {
    if (prop.name == name) {
      prop.value = std::move(value);
      return *this;
    }
  }
  props_.push_back({std::move(name), std::move(value)});
  return *this;
}

// When `when` is false the property is removed rather than left as it was, so disabled(false) on a
// node that was disabled clears the flag.
Node& Node::propIf(bool when, std::string name, Value value) & {
  if (when) return prop(std::move(name), std::move(value));
  return removeProp(name);
}

Node& Node::removeProp(std::string_view name) & {
  std::erase_if(props_, [&](const Prop& prop) { return prop.name == name; });
  return *this;
}

// Creates the block on first use. When another copy still holds it (use_count above one), it is
// cloned first, so assigning one handler never changes the other copies.
Handlers& Node::writableHandlers() {
  // Copies of a node share their handlers until one of them is given a new one.
  if (!handlers_) handlers_ = std::make_shared<Handlers>();
  else if (handlers_.use_count() > 1) handlers_ = std::make_shared<Handlers>(*handlers_);
  return *handlers_;
}

namespace {
// The enumerator's value is the bit position, e.g. an enumerator of value 3 gives 0b1000. The
// result is cut to 8 bits, so only enumerators below 8 fit in events_.
std::uint8_t bit(Event event) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(event)); }
}  // namespace

// Each on* setter raises the bit whatever the handler is. The page learns the bit, so even an
// empty std::function marks the event as listened to.
Node& Node::onTap(std::function<void()> handler) & {
  events_ |= bit(Event::Tap);
  writableHandlers().tap = std::move(handler);
  return *this;
}

Node& Node::onInput(std::function<void(std::string)> handler) & {
  events_ |= bit(Event::Input);
  writableHandlers().input = std::move(handler);
  return *this;
}

Node& Node::onChange(std::function<void(const Value&)> handler) & {
  events_ |= bit(Event::Change);
  writableHandlers().change = std::move(handler);
  return *this;
}

Node& Node::onRange(std::function<void(std::size_t, std::size_t)> handler) & {
  events_ |= bit(Event::Range);
  writableHandlers().range = std::move(handler);
  return *this;
}

Node& Node::onRefresh(std::function<void()> handler) & {
  events_ |= bit(Event::Refresh);
  writableHandlers().refresh = std::move(handler);
  return *this;
}

Node& Node::onDismiss(std::function<void()> handler) & {
  events_ |= bit(Event::Dismiss);
  writableHandlers().dismiss = std::move(handler);
  return *this;
}

Node& Node::onEnter(std::function<void()> handler) & {
  events_ |= bit(Event::Enter);
  writableHandlers().enter = std::move(handler);
  return *this;
}

Node& Node::add(Node child) & {
  children_.push_back(std::move(child));
  return *this;
}

// An empty node takes the whole vector by move. Otherwise the new children are appended after the
// existing ones, in order.
Node& Node::add(std::vector<Node> children) & {
  if (children_.empty()) {
    children_ = std::move(children);
    return *this;
  }
  children_.reserve(children_.size() + children.size());
  for (auto& child : children) children_.push_back(std::move(child));
  return *this;
}

// Replaces any earlier row source. It is held as a shared_ptr to const, so copies of the node
// share one source.
Node& Node::setRows(std::size_t total, std::function<Node(std::size_t)> row) & {
  rows_ = std::make_shared<RowSource>(RowSource{total, std::move(row)});
  return *this;
}

// Cheap scalar and size checks come first. Props are then matched by name, so the same props in
// another order still compare equal, while children must match by position, recursing through the
// whole subtree.
bool Node::sameAs(const Node& other) const {
  if (kind_ != other.kind_ || key_ != other.key_ || text_ != other.text_ || events_ != other.events_) return false;
  if (props_.size() != other.props_.size() || children_.size() != other.children_.size()) return false;
  for (const auto& prop : props_) {
    const Value* theirs = other.prop(prop.name);
    if (!theirs || !(*theirs == prop.value)) return false;
  }
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (!children_[i].sameAs(other.children_[i])) return false;
  return true;
}

// One counter per kind numbers the unkeyed children in order, so the third unkeyed label is
// "~label.2" whatever keyed siblings sit between them.
void assignKeys(Node& node) {
  std::array<int, kKindCount> unkeyed{};
  bool keyed = false;
  for (auto& child : node.children()) {
    if (child.key().empty()) {
      auto kind = static_cast<std::size_t>(child.kind());
      child.key("~" + std::string(kindName(child.kind())) + "." + std::to_string(unkeyed[kind]++));
    } else {
      keyed = true;
    }
    // Each level numbers only its own children, so the counters restart for every parent.
    assignKeys(child);
  }
  // With no explicit key among the children, every key is generated and distinct, so the duplicate
  // pass is skipped.
  if (!keyed) return;
  // A repeated key is a screen's mistake; the page must still be able to tell the two apart.
  std::unordered_set<std::string_view> seen;
  // The first holder of a key keeps it, and each later one gets "~dup.N", with N counting across
  // all repeats: keys a, a, b, a become a, a~dup.0, b, a~dup.1. Renaming waits until the scan over
  // `seen`'s views has finished.
  std::vector<Node*> repeated;
  for (auto& child : node.children())
    if (!seen.insert(child.key()).second) repeated.push_back(&child);
  for (std::size_t i = 0; i < repeated.size(); ++i) repeated[i]->key(repeated[i]->key() + "~dup." + std::to_string(i));
}

}  // namespace ui
