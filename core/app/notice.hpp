#pragma once

#include <optional>
#include <string>

#include "core/ui/node.hpp"

namespace app {

// What stands in for a screen's content when there is nothing to show but a reason: an icon, a
// heading (left out when empty), one line and, when given, what the user can do about it, in the
// middle of the content (web/src/ui/notice.css).
ui::Node notice(std::string icon, std::string heading, std::string line, std::optional<ui::Node> action = {});

}  // namespace app
