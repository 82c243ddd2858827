/*
 * Converts between JSON text and broker frames. parseFrame accepts only an object with a string
 * "type" and copies "src" and any "payload". encodeFrame and heartbeatFrame build outgoing frames,
 * and textField reads string fields.
 */
#include "calls/media/broker_frame.hpp"

#include <boost/json.hpp>

namespace media {

// Returns nullopt for malformed JSON, a non-object, or a missing or non-string "type". A frame
// without "payload" keeps its default payload.
std::optional<BrokerFrame> parseFrame(std::string_view text) {
  boost::system::error_code error;
  auto value = boost::json::parse(text, error);
  if (error || !value.is_object()) return std::nullopt;
  const auto& object = value.get_object();
  const auto* type = object.if_contains("type");
  if (!type || !type->is_string()) return std::nullopt;
  BrokerFrame frame;
  frame.type = std::string(type->get_string());
  frame.src = textField(value, "src");
  if (const auto* payload = object.if_contains("payload")) frame.payload = *payload;
  return frame;
}

std::string encodeFrame(std::string_view type, std::string_view dst, const boost::json::value& payload) {
  return boost::json::serialize(boost::json::object{{"type", type}, {"payload", payload}, {"dst", dst}});
}

std::string heartbeatFrame() { return boost::json::serialize(boost::json::object{{"type", frame::kHeartbeat}}); }

// Returns an empty string when the value is not an object or the field is absent or not a string.
std::string textField(const boost::json::value& object, std::string_view field) {
  const auto* fields = object.if_object();
  const auto* value = fields ? fields->if_contains(field) : nullptr;
  if (!value || !value->is_string()) return {};
  return std::string(value->get_string());
}

}  // namespace media
