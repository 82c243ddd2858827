#pragma once

#include "core/app/screen.hpp"

namespace account {

// "/out": the session ended because its tokens could not be renewed.
class OutScreen final : public app::Screen {
 public:
  using Screen::Screen;
  ui::Node view() const override;
};

}  // namespace account
