/*
 * Gives a chat id its text form by handing the value to lenient::text.
 */
#include "messaging/chat_id.hpp"

#include "core/lenient/json.hpp"

namespace messaging {

std::string chatIdText(const boost::json::value& id) { return lenient::text(&id); }

}  // namespace messaging
