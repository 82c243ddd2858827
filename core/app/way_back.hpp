#pragma once

#include "core/app/navigator.hpp"

namespace app {

// The back button of a screen that has nothing else to offer (a screen this version does not
// have, a camera that is not there): the shared back action, or the chats list when that would
// stay where it is, as a main screen opened as the only one does. It must always lead away.
void leaveForSure(Navigator& navigator);

}  // namespace app
