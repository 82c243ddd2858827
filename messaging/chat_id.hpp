#pragma once

#include <string>

#include <boost/json/value.hpp>

namespace messaging {

// A chat id as text. The service sends ids as numbers in some answers and as text in others, so
// every comparison of chat ids goes through this form: 12, 12.0 and "12" are the same chat.
// Anything else (null, missing, a fraction, an object) names no chat: "".
std::string chatIdText(const boost::json::value& id);

}  // namespace messaging
