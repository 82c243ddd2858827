/*
 * Defines the operations declared in the header, each as an HTTP method with a path template whose
 * braced names are filled per call, and the call push also naming its external_id field.
 */
#include "messaging/conversation/conversation_api.hpp"

namespace messaging::conversation {

using api::Delete;
using api::Fields;
using api::Get;
using api::Post;

const api::Op addMessageBookmark{Post, "/bookmarks/v1/message/{chat_id}/{message_id}/add/"};
const api::Op removeMessageBookmark{Delete, "/bookmarks/v1/message/{chat_id}/{message_id}/remove/"};
const api::Op getUserProfile{Get, "/user/v1/{username}/profile/"};
const api::Op sendCallPush{Post, "/push/v1/new-call/", Fields{"external_id"}};

}  // namespace messaging::conversation
