#pragma once

#include <string_view>

#include "shell/host.hpp"

namespace shell {

// Everything the private origin answers: the embedded interface files, and the upload address
// for binary data the page hands to the core.
PageResponse servePage(std::string_view encodedPath);

// PNG bytes of the window icon, from the embedded favicon set.
std::string windowIcon();

}  // namespace shell
