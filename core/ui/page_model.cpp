/*
 * Replays the core's render patches into a flat map from id to element. Each element records its
 * parent id and an ordered list of child ids, so tests can inspect the tree exactly as the patches
 * built it. apply hands each operation to applyOne, which finds elements through at(), so any
 * unknown id throws. add inserts a whole encoded subtree recursively and drop erases one
 * recursively, while detach and place keep the parent's child list right. A parent id of 0 marks
 * the root, and add rejects 0 as a node's own id.
 */
#include "core/ui/page_model.hpp"

#include <algorithm>
#include <stdexcept>

#include <boost/json/serialize.hpp>

namespace ui {

namespace json = boost::json;

namespace {

// A missing or non-number field reads as 0, which each caller takes as "none": no parent, append
// at the end, or an id that add and at reject.
std::uint64_t idField(const json::object& object, std::string_view name) {
  auto* value = object.if_contains(name);
  if (!value || !value->is_number()) return 0;
  return value->to_number<std::uint64_t>();
}

std::string textField(const json::object& object, std::string_view name) {
  auto* value = object.if_contains(name);
  return value && value->is_string() ? std::string(value->get_string()) : std::string();
}

// Unlike the other readers this one throws, because root, insert and replace cannot go on without
// a node.
const json::object& objectField(const json::object& object, std::string_view name) {
  auto* value = object.if_contains(name);
  if (!value || !value->is_object()) throw std::runtime_error("operation without \"" + std::string(name) + "\"");
  return value->get_object();
}

}  // namespace

void PageModel::apply(const json::array& patches) {
  for (const auto& op : patches) {
    if (!op.is_object()) throw std::runtime_error("operation is not an object");
    applyOne(op.get_object());
  }
}

void PageModel::applyOne(const json::object& op) {
  auto name = textField(op, "op");
  // Discards the whole tree and rebuilds it; the new root gets parent 0.
  if (name == "root") {
    elements_.clear();
    root_ = add(objectField(op, "node"), 0);
  } else if (name == "text") {
    at(idField(op, "id")).text = textField(op, "text");
  } else if (name == "props") {
    // Applies "set" before "unset". "on" is kept in its own field rather than in props, so both
    // branches handle it apart.
    auto& element = at(idField(op, "id"));
    if (auto* set = op.if_contains("set"); set && set->is_object()) {
      for (const auto& [key, value] : set->get_object()) {
        // A non-string "on" clears the field instead of being stored.
        if (key == "on") element.on = value.is_string() ? std::string(value.get_string()) : std::string();
        else element.props[key] = value;
      }
    }
    if (auto* unset = op.if_contains("unset"); unset && unset->is_array()) {
      for (const auto& key : unset->get_array()) {
        if (!key.is_string()) continue;
        if (key.get_string() == "on") element.on.clear();
        else element.props.erase(key.get_string());
      }
    }
  } else if (name == "remove") {
    // Unlinked from its parent first, then erased along with all its descendants.
    auto& element = at(idField(op, "id"));
    detach(element);
    drop(element.id);
  } else if (name == "insert") {
    auto parent = idField(op, "parent");
    // Called only for its check: an unknown parent throws before any node is added.
    at(parent);
    auto id = add(objectField(op, "node"), parent);
    place(at(id), parent, idField(op, "before"));
  } else if (name == "move") {
    // A move keeps the element under the same parent and changes only its place among the
    // siblings.
    auto& element = at(idField(op, "id"));
    auto parent = element.parent;
    detach(element);
    place(element, parent, idField(op, "before"));
  } else if (name == "replace") {
    auto& old = at(idField(op, "id"));
    auto parent = old.parent;
    auto oldId = old.id;
    // The new subtree is added before the old one is dropped, so a replacement that reuses an id
    // still in the old subtree throws as a duplicate.
    auto id = add(objectField(op, "node"), parent);
    if (parent) {
      auto& siblings = at(parent).children;
      // Swaps the id in place, so the replacement keeps the old node's position.
      std::replace(siblings.begin(), siblings.end(), oldId, id);
    } else {
      root_ = id;
    }
    drop(oldId);
  } else {
    throw std::runtime_error("unknown operation \"" + name + "\"");
  }
}

// The element enters the map before its children do, so a child that repeats its parent's id is
// caught as a duplicate. The child list is written afterwards through elements_.at(id), because
// the local element has already been moved into the map.
std::uint64_t PageModel::add(const json::object& node, std::uint64_t parent) {
  Element element;
  element.id = idField(node, "id");
  if (!element.id) throw std::runtime_error("node without an id: " + json::serialize(node));
  if (elements_.contains(element.id)) throw std::runtime_error("id " + std::to_string(element.id) + " used twice");
  element.parent = parent;
  element.kind = textField(node, "kind");
  element.key = textField(node, "key");
  element.text = textField(node, "text");
  element.on = textField(node, "on");
  if (auto* props = node.if_contains("props"); props && props->is_object()) element.props = props->get_object();
  auto id = element.id;
  elements_.emplace(id, std::move(element));
  if (auto* children = node.if_contains("children"); children && children->is_array()) {
    std::vector<std::uint64_t> ids;
    for (const auto& child : children->get_array()) {
      if (!child.is_object()) throw std::runtime_error("child is not an object");
      ids.push_back(add(child.get_object(), id));
    }
    elements_.at(id).children = std::move(ids);
  }
  return id;
}

// Children are moved out before the erase, so the recursion never touches the erased entry. An
// unknown id is ignored here, unlike in at().
void PageModel::drop(std::uint64_t id) {
  auto found = elements_.find(id);
  if (found == elements_.end()) return;
  auto children = std::move(found->second.children);
  elements_.erase(found);
  for (auto child : children) drop(child);
}

PageModel::Element& PageModel::at(std::uint64_t id) {
  auto found = elements_.find(id);
  if (found == elements_.end()) throw std::runtime_error("no node with id " + std::to_string(id));
  return found->second;
}

const PageModel::Element* PageModel::find(std::uint64_t id) const {
  auto found = elements_.find(id);
  return found == elements_.end() ? nullptr : &found->second;
}

// The root, whose parent is 0, has no sibling list to leave.
void PageModel::detach(Element& element) {
  if (!element.parent) return;
  std::erase(at(element.parent).children, element.id);
}

// A `before` of 0 appends; otherwise the element goes just ahead of that sibling, which must be
// present.
void PageModel::place(Element& element, std::uint64_t parent, std::uint64_t before) {
  auto& siblings = at(parent).children;
  element.parent = parent;
  if (!before) {
    siblings.push_back(element.id);
    return;
  }
  auto at = std::find(siblings.begin(), siblings.end(), before);
  if (at == siblings.end()) throw std::runtime_error("no sibling with id " + std::to_string(before));
  siblings.insert(at, element.id);
}

// Inverse of add for one subtree: text, props, on and children are written only when non-empty,
// and an unknown id gives an empty object.
json::object PageModel::toJson(std::uint64_t id) const {
  const auto* element = find(id);
  if (!element) return {};
  json::object out{{"id", element->id}, {"kind", element->kind}, {"key", element->key}};
  if (!element->text.empty()) out.emplace("text", element->text);
  if (!element->props.empty()) out.emplace("props", element->props);
  if (!element->on.empty()) out.emplace("on", element->on);
  if (!element->children.empty()) {
    json::array children;
    for (auto child : element->children) children.emplace_back(toJson(child));
    out.emplace("children", std::move(children));
  }
  return out;
}

}  // namespace ui
