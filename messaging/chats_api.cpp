/*
 * Declares each chat operation as an api::Op: the HTTP method, the path template with braces
 * naming arguments taken from the call's args, and, for some, named fields. As the search test
 * shows, the fields of a Get go into the query string, e.g. "?search_term=NEWS".
 */
#include "messaging/chats_api.hpp"

namespace messaging {

using api::Delete;
using api::Fields;
using api::Get;
using api::Patch;
using api::Post;

const api::Op getPersonalChats{Get, "/chats/v1/private/"};
const api::Op getPublicChats{Get, "/chats/v1/public/"};
const api::Op getEventsChats{Get, "/chats/v1/events/"};
const api::Op getFavoriteChats{Get, "/chats/v1/favorites/"};
const api::Op searchChats{Get, "/chats/v1/search/", Fields{"search_term"}};
const api::Op getPersonalChatsWithUser{Get, "/chats/v1/private/{username}/"};
const api::Op getChat{Get, "/chats/v1/chat/{chat_id}/"};
const api::Op getChatInfo{Get, "/chats/v1/chat/{chat_id}/info/"};
const api::Op joinChat{Post, "/chats/v1/chat/{chat_id}/join/"};
const api::Op leaveChat{Delete, "/chats/v1/chat/{chat_id}/leave/"};
// Adding to favorites is a Get, while removing is a Delete; muteChat and unmuteChat pair the same
// way.
const api::Op addChatToFavorites{Get, "/chats/v1/chat/{chat_id}/add-to-favorites/"};
const api::Op removeChatFromFavorites{Delete, "/chats/v1/chat/{chat_id}/remove-from-favorites/"};
const api::Op muteChat{Get, "/chats/v1/chat/{chat_id}/mute/"};
const api::Op unmuteChat{Delete, "/chats/v1/chat/{chat_id}/unmute/"};
const api::Op markAllChatsAsRead{Get, "/chats/v1/mark-as-read/"};
const api::Op r_markChatAsRead{Get, "/chats/v1/chat/{chat_id}/mark-as-read/"};
// participants is an array of user names; the creator need not be listed, since the tests count
// the creator among the participants anyway.
const api::Op createChat{Post, "/chats/v1/chat/create/",
                         Fields{"chat_name", "chat_description", "chat_avatar", "participants", "is_public"}};
// A call may send only some of these fields; in the tests, sending only chat_description leaves
// the name as it was.
const api::Op updateChat{Patch, "/chats/v1/chat/{chat_id}/update/", Fields{"chat_name", "chat_description", "chat_avatar"}};
const api::Op deleteChat{Delete, "/chats/v1/chat/{chat_id}/delete/"};
const api::Op getChatParticipants{Get, "/chats/v1/chat/{chat_id}/participants/"};
// Takes two path arguments, chat_id and username.
const api::Op deleteChatParticipant{Delete, "/chats/v1/chat/{chat_id}/participant/{username}/delete/"};
const api::Op getChatStatistics{Get, "/chats/v1/chat/{chat_id}/statistics/"};

}  // namespace messaging
