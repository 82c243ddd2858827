/*
 * Registers the chat directory's two screens by name, each built from a screen context by one
 * factory template.
 */
#include "messaging/directory/screens.hpp"

#include "messaging/directory/chats_screen.hpp"
#include "messaging/directory/chats_search_screen.hpp"

namespace messaging::directory {

namespace {

template <class S>
app::ScreenFactory factory() {
  // Each call makes a fresh S, owned by the returned unique_ptr.
  return [](const app::ScreenContext& context) { return std::make_unique<S>(context); };
}

}  // namespace

void addScreens(app::ScreenRegistry& registry) {
  registry.add("Chats", factory<ChatsScreen>());
  registry.add("ChatsSearch", factory<ChatsSearchScreen>());
}

}  // namespace messaging::directory
