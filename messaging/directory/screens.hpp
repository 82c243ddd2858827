#pragma once

#include "core/app/screen.hpp"

namespace messaging::directory {

// Adds the chat directory's screens (Chats, ChatsSearch) to the routes.
void addScreens(app::ScreenRegistry& registry);

}  // namespace messaging::directory
