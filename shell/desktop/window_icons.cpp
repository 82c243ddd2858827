/*
 * Returns the window icons as views of the bytes between each extern begin and end symbol pair, in
 * 32, 128, 256 order, without copying.
 */
#include "shell/desktop/window_icons.hpp"

extern "C" {
extern const char tessary_window_icon_32[], tessary_window_icon_32_end[];
extern const char tessary_window_icon_128[], tessary_window_icon_128_end[];
extern const char tessary_window_icon_256[], tessary_window_icon_256_end[];
}

namespace desktop {

namespace {

// The length is the pointer difference, so end must not precede begin.
std::string_view between(const char* begin, const char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

std::vector<std::string_view> windowIcons() {
  return {between(tessary_window_icon_32, tessary_window_icon_32_end),
          between(tessary_window_icon_128, tessary_window_icon_128_end),
          between(tessary_window_icon_256, tessary_window_icon_256_end)};
}

}  // namespace desktop
