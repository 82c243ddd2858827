#pragma once

#include "core/api/operation.hpp"

// Requests the conversation makes outside the chats and messages services.
namespace messaging::conversation {

extern const api::Op addMessageBookmark;     // "chat_id", "message_id"
extern const api::Op removeMessageBookmark;  // "chat_id", "message_id"
extern const api::Op getUserProfile;         // "username" -> first_name, last_name
extern const api::Op sendCallPush;           // external_id: user names

}  // namespace messaging::conversation
