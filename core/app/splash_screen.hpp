#pragma once

#include "core/app/screen.hpp"

namespace app {

// "/splash": the logo and " Loading... " while the interface decides where to start.
class SplashScreen final : public Screen {
 public:
  using Screen::Screen;

  ui::Node view() const override;
  void willEnter() override;

 private:
  bool mounted_ = false;
};

// The splash's look, also shown before the interface has started.
ui::Node splashView();

}  // namespace app
