/*
 * Parses a message id out of an address fragment and picks the index the message list opens at,
 * from the unread count or from that id. indexOf finds a message by its id.
 */
#include "messaging/conversation/position.hpp"

#include <charconv>

namespace messaging::conversation {

std::optional<std::int64_t> messageIdFrom(std::string_view text) {
  // The leading-digit test is what turns away "-5", which from_chars would accept; "+5" and " 5"
  // fail it too.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int64_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // Values out of int64 range and trailing characters, as in "5a", give nothing.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::optional<std::size_t> indexOf(const std::vector<MessageRecord>& messages, std::int64_t messageId) {
  // Scanning from the end returns the last of any duplicate ids.
  for (std::size_t i = messages.size(); i > 0; --i) {
    if (messages[i - 1].message_id == messageId) return i - 1;
  }
  return std::nullopt;
}

std::optional<std::size_t> firstPosition(const std::vector<MessageRecord>& messages, const PositionFacts& facts) {
  if (messages.empty()) return std::nullopt;
  const std::size_t bottom = messages.size() - 1;
  if (facts.hasLastReadId && facts.fragment.empty()) {
    // More unread than loaded (a count the service got wrong) opens at the top; none at the end.
    const auto count = static_cast<std::int64_t>(messages.size());
    // Ten loaded with three unread gives 7, none unread gives 10, clamped to the bottom index 9,
    // and fifty unread gives -40 and so 0. A negative count is taken as none.
    const auto index = count - std::max<std::int64_t>(0, facts.unread);
    if (index <= 0) return 0;
    return std::min<std::size_t>(static_cast<std::size_t>(index), bottom);
  }
  // A set fragment wins over the unread count, even when the last read id is known.
  if (!facts.fragment.empty()) {
    auto id = messageIdFrom(facts.fragment);
    if (id) {
      if (auto index = indexOf(messages, *id)) return index;
    }
  }
  return bottom;
}

}  // namespace messaging::conversation
