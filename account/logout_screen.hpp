#pragma once

#include "core/app/screen.hpp"

namespace account {

// "/logout": the last question before signing out.
class LogoutScreen final : public app::Screen {
 public:
  using Screen::Screen;
  ui::Node view() const override;

  // Ends the session on the service; only when that succeeded is every local record deleted and
  // the interface started over at "/login".
  asio::awaitable<void> handleLogout();

 private:
  bool waiting_ = false;
};

}  // namespace account
