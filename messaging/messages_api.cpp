/*
 * Declares each message operation as a method and a path template whose braced names are filled
 * from the call's arguments. Some operations also take the argument names listed in Fields; the
 * test's last-read request shows those going into the body as JSON while chat_id goes into the
 * path. Callers pass a single argument object holding both kinds.
 */
#include "messaging/messages_api.hpp"

namespace messaging {

using api::Delete;
using api::Fields;
using api::Get;
using api::Patch;
using api::Post;

const api::Op getChatMessages{Get, "/messages/v1/{chat_id}/all/"};
const api::Op setLastReadMessage{Patch, "/messages/v1/{chat_id}/last-read/", Fields{"last_message_read"}};
const api::Op createMessage{Post, "/messages/v1/message/{chat_id}/create/", Fields{"content"}};
const api::Op getMessage{Get, "/messages/v1/{chat_id}/message/{message_id}/"};
const api::Op updateMessage{Patch, "/messages/v1/{chat_id}/message/{message_id}/update/", Fields{"content"}};
const api::Op deleteMessage{Delete, "/messages/v1/{chat_id}/message/{message_id}/delete/"};
const api::Op getMessageHistory{Get, "/messages/v1/{chat_id}/message/{message_id}/history/"};
const api::Op addMessageHistory{Post, "/messages/v1/{chat_id}/message/{message_id}/history/add/",
                                Fields{"previous_content"}};
const api::Op addReaction{Post, "/messages/v1/{chat_id}/message/{message_id}/reaction/add/", Fields{"reaction"}};
// The chat id follows "message/" and the message id follows "reaction/". No reaction argument is
// sent, because the signed-in user's own reaction is the one removed.
const api::Op removeReaction{Delete, "/messages/v1/message/{chat_id}/reaction/{message_id}/delete/"};
// oldest_first takes 1 for ascending order and 0 for descending, as the search test shows.
const api::Op searchMessages{Get, "/messages/v1/chat/{chat_id}/search/", Fields{"search_term", "oldest_first"}};
const api::Op addMessageTag{Get, "/messages/v1/message/{message_id}/tag/{tag}/add/"};
const api::Op removeMessageTag{Delete, "/messages/v1/message/{message_id}/tag/{tag}/remove/"};
const api::Op getMessageTags{Get, "/messages/v1/message/{message_id}/tags/all/"};
const api::Op getAllReactions{Get, "/reactions/v1/get/all/"};

}  // namespace messaging
