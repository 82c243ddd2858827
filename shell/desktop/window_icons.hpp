#pragma once

#include <string_view>
#include <vector>

namespace desktop {

// The window's icon at every size built (32, 128 and 256 pixels), as PNG bytes rendered from the logo.
std::vector<std::string_view> windowIcons();

}  // namespace desktop
