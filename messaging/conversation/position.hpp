#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "messaging/message_record.hpp"

namespace messaging::conversation {

// A message id given in the address: whole decimal digits only; anything else names no message.
std::optional<std::int64_t> messageIdFrom(std::string_view text);

// Where the list opens: the first unread message when the chat knows the last one read (and no
// fragment names a message), the message the fragment names, else the bottom. Nothing for an empty
// history. A fragment naming no message in the list opens at the bottom.
struct PositionFacts {
  bool hasLastReadId = false;
  std::int64_t unread = 0;
  std::string_view fragment;
};
std::optional<std::size_t> firstPosition(const std::vector<MessageRecord>& messages, const PositionFacts& facts);

// The index of the message with this id, if it is in the list.
std::optional<std::size_t> indexOf(const std::vector<MessageRecord>& messages, std::int64_t messageId);

}  // namespace messaging::conversation
