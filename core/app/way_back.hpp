#pragma once

#include <string>
#include <vector>

#include "core/app/navigator.hpp"

namespace app {

// The back button of a screen that has nothing else to offer (a screen this version does not
// have, a camera that is not there): the shared back action, or the chats list when that would
// stay where it is, as a main screen opened as the only one does. It must always lead away.
void leaveForSure(Navigator& navigator);

// Where a sign-in, a registration or a start signed in lands: the first of `wanted` this version
// has a screen for, else the chats list, so that a new user starts on a screen of their own and not
// on one saying it is not there yet.
std::string landingAddress(const Navigator& navigator, const std::vector<std::string>& wanted);

}  // namespace app
