/*
 * Turns nodes and their values into the JSON objects the page builds elements from, and JSON
 * scalars back into Values. encodeNode recurses through children and leaves out text, props,
 * events and children when they are empty, so a bare node carries only id, kind and key.
 */
#include "core/ui/encode.hpp"

namespace ui {

namespace json = boost::json;

// The empty alternative becomes JSON null, strings become json::string, and every other
// alternative converts to json::value directly.
json::value encodeValue(const Value& value) {
  return std::visit(
      [](const auto& data) -> json::value {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
        else if constexpr (std::is_same_v<T, std::string>) return json::string(data);
        else return data;
      },
      value.data());
}

// Unsigned integers are stored as int64; arrays, objects and null give a default Value.
Value decodeValue(const json::value& value) {
  switch (value.kind()) {
    case json::kind::bool_: return value.get_bool();
    case json::kind::int64: return value.get_int64();
    case json::kind::uint64: return static_cast<std::int64_t>(value.get_uint64());
    case json::kind::double_: return value.get_double();
    case json::kind::string: return std::string(value.get_string());
    default: return {};
  }
}

// Bit i stands for Event i; names are joined by single spaces in enum order, so 5 (bits 0 and 2)
// gives "tap change" and 0 gives an empty string.
std::string eventList(std::uint8_t events) {
  std::string list;
  for (int i = 0; i < kEventCount; ++i) {
    if (!(events & (1u << i))) continue;
    if (!list.empty()) list += ' ';
    list += eventName(static_cast<Event>(i));
  }
  return list;
}

json::object encodeNode(const Node& node) {
  json::object out;
  // Seven is the number of fields a node can have.
  out.reserve(7);
  out.emplace("id", node.id());
  out.emplace("kind", kindName(node.kind()));
  out.emplace("key", node.key());
  if (!node.text().empty()) out.emplace("text", node.text());
  if (!node.props().empty()) {
    json::object props;
    props.reserve(node.props().size());
    for (const auto& prop : node.props()) props.emplace(prop.name, encodeValue(prop.value));
    out.emplace("props", std::move(props));
  }
  if (node.events()) out.emplace("on", eventList(node.events()));
  if (!node.children().empty()) {
    json::array children;
    children.reserve(node.children().size());
    for (const auto& child : node.children()) children.emplace_back(encodeNode(child));
    out.emplace("children", std::move(children));
  }
  return out;
}

}  // namespace ui
