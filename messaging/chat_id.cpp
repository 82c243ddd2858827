#include "messaging/chat_id.hpp"

#include <cmath>
#include <cstdint>

namespace messaging {

std::string chatIdText(const boost::json::value& id) {
  if (id.is_string()) return std::string(id.get_string());
  if (id.is_int64()) return std::to_string(id.get_int64());
  if (id.is_uint64()) return std::to_string(id.get_uint64());
  if (!id.is_double()) return {};
  double number = id.get_double();
  // A whole number sent as 12.0 names chat 12; a fraction names no chat.
  if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) >= 9.0e15) return {};
  return std::to_string(static_cast<std::int64_t>(number));
}

}  // namespace messaging
