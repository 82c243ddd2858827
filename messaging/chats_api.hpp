#pragma once

#include "core/api/operation.hpp"

// The service's chat operations. Path arguments: "chat_id" (number or text), "username".
namespace messaging {

extern const api::Op getPersonalChats;          // array of chat records
extern const api::Op getPublicChats;            // array of chat records
extern const api::Op getEventsChats;            // array of chat records
extern const api::Op getFavoriteChats;          // array of chat records
extern const api::Op searchChats;               // "search_term" -> data: search results
extern const api::Op getPersonalChatsWithUser;  // "username" -> the chats shared with that user
extern const api::Op getChat;                   // one chat record
extern const api::Op getChatInfo;               // chat_name, chat_avatar, creator, creation_datetime, users_participants
extern const api::Op joinChat;
extern const api::Op leaveChat;
extern const api::Op addChatToFavorites;
extern const api::Op removeChatFromFavorites;
extern const api::Op muteChat;
extern const api::Op unmuteChat;
extern const api::Op markAllChatsAsRead;
extern const api::Op r_markChatAsRead;
extern const api::Op createChat;  // chat_name, chat_description, chat_avatar, participants, is_public -> chat_id
extern const api::Op updateChat;  // chat_name, chat_description, chat_avatar -> the chat
extern const api::Op deleteChat;
extern const api::Op getChatParticipants;    // array of participant records
extern const api::Op deleteChatParticipant;  // "chat_id", "username"
extern const api::Op getChatStatistics;      // chat_avatar, chat_messages, chat_polls, participants, ...

}  // namespace messaging
