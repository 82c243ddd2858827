#include "core/app/screen.hpp"

namespace app {

Screen::Screen(const ScreenContext& context) : context_(context), ui_(context.root) {}

Screen::~Screen() {
  alive_.reset();
  signal_.cancel();
}

}  // namespace app
