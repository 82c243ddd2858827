#pragma once

#include <boost/json/value.hpp>

#include "devservice/messaging/chat_state.hpp"

// The double's chats as its state folder keeps them. Flags and lists left at their defaults are
// left out: the demo's long chat alone has ten thousand messages, and the state is written whole.
namespace devservice::chats {

boost::json::value savedChat(const Chat& chat);
// Throws on a form it cannot read.
Chat chatFromSaved(const boost::json::value& saved);

}  // namespace devservice::chats
