#pragma once

#include <string>

#include "core/base/settings.hpp"

namespace app {

// The service's public pages, opened in the system browser. Empty when the build names no web host.
std::string helpCenterPage(const base::Settings& settings);
std::string privacyPolicyPage(const base::Settings& settings);
std::string termsPage(const base::Settings& settings);

// The default avatar of the service's resource host for a display size of 45, 150 or 420 pixels.
std::string defaultAvatar(const base::Settings& settings, int size);

}  // namespace app
