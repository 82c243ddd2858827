#pragma once

#include <string>
#include <string_view>

namespace base {

// Decodes "%XY" escapes. A "%" that does not start two hex digits is kept as it stands, so a
// malformed address still names something (usually nothing known) instead of failing.
std::string percentDecode(std::string_view text);

}  // namespace base
