#pragma once

#include <cstdint>
#include <string>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "core/ui/node.hpp"

namespace ui {

// Version of the frames between the core and the page; both sides refuse the other's frames when
// it differs. Bumped whenever a frame, an operation or a kind changes meaning.
inline constexpr int kProtocolVersion = 1;

boost::json::value encodeValue(const Value& value);
Value decodeValue(const boost::json::value& value);

// "tap input": the events a node listens to, by name, for the page to subscribe to.
std::string eventList(std::uint8_t events);

// {"id","kind","key","text"?,"props"?,"on"?,"children"?}: the form the page builds elements from.
boost::json::object encodeNode(const Node& node);

}  // namespace ui
