#pragma once

#include "core/app/screen.hpp"

namespace account {

// Adds the sign-in, registration and sign-out screens to the routes.
void addScreens(app::ScreenRegistry& registry);

}  // namespace account
