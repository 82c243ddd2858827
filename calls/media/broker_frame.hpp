#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace media {

// Frame types of the broker socket.
namespace frame {
inline constexpr std::string_view kOpen = "OPEN";
inline constexpr std::string_view kError = "ERROR";
inline constexpr std::string_view kIdTaken = "ID-TAKEN";
inline constexpr std::string_view kInvalidKey = "INVALID-KEY";
inline constexpr std::string_view kLeave = "LEAVE";
inline constexpr std::string_view kExpire = "EXPIRE";
inline constexpr std::string_view kHeartbeat = "HEARTBEAT";
inline constexpr std::string_view kOffer = "OFFER";
inline constexpr std::string_view kAnswer = "ANSWER";
inline constexpr std::string_view kCandidate = "CANDIDATE";
}  // namespace frame

// A frame from the broker: `src` names the peer it comes from, when it concerns one.
struct BrokerFrame {
  std::string type;
  std::string src;
  boost::json::value payload;
};

// Null when `text` is not a JSON object with a text `type`.
std::optional<BrokerFrame> parseFrame(std::string_view text);

// A frame to the broker for the peer `dst`.
std::string encodeFrame(std::string_view type, std::string_view dst, const boost::json::value& payload);

// The heartbeat carries its type and nothing else.
std::string heartbeatFrame();

// The text of `field` of an object, or empty.
std::string textField(const boost::json::value& object, std::string_view field);

}  // namespace media
