#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messaging/message_record.hpp"

namespace messaging {

// A chat's history as the messages service answers it: {"data": [records], "unread": count}.
struct History {
  std::vector<MessageRecord> messages;
  std::int64_t unread = 0;
};

// Reads a history answer's text straight into its records, with no JSON tree in between: a
// history has thousands of records, and the tree cost more than the parse. The records come out
// as messagesFrom and lenient::number read them from the parsed answer (anything but an object is
// an empty history, a "data" that is not a list has no messages, elements that are not objects
// are skipped, every field is read leniently, a repeated field counts as its last), and their
// received objects are kept as places in the text, which they share. Throws api::RequestError, as
// reading any answer does, for a body that is not JSON (an empty body is an empty history).
History historyFrom(int status, std::string body);

}  // namespace messaging
