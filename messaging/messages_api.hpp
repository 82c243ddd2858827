#pragma once

#include "core/api/operation.hpp"

// The service's message operations and the reaction catalogue. Path arguments: "chat_id",
// "message_id", "tag" (a tag name without "#").
namespace messaging {

extern const api::Op getChatMessages;     // data: the whole history, oldest first; unread
extern const api::Op setLastReadMessage;  // last_message_read
extern const api::Op createMessage;       // content -> the created record
extern const api::Op getMessage;          // the record
extern const api::Op updateMessage;       // content (whole) -> the updated record
extern const api::Op deleteMessage;
extern const api::Op getMessageHistory;   // array of edit history entries
extern const api::Op addMessageHistory;   // previous_content
extern const api::Op addReaction;         // reaction (id) -> reactions
extern const api::Op removeReaction;      // the signed-in user's reaction -> reactions
extern const api::Op searchMessages;      // search_term, oldest_first (1 or 0) -> data
extern const api::Op addMessageTag;       // fails with detail kTagAlreadyAssigned when it is there
extern const api::Op removeMessageTag;
extern const api::Op getMessageTags;      // array of tag entries
extern const api::Op getAllReactions;     // the reaction catalogue

// The failure detail of addMessageTag for a tag the message already has.
inline constexpr const char* kTagAlreadyAssigned = "This tag has already been assigned";

}  // namespace messaging
