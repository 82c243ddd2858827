#pragma once

#include <functional>
#include <optional>
#include <string>

namespace app {

// The pending deep link ("push_notification_link"): an address a tapped push notification asked
// for, shown as soon as the interface can.
class PushLink {
 public:
  const std::optional<std::string>& pnLink() const { return pnLink_; }

  // Stores the link and at once shows it in place of the current screen, then clears it.
  void setPnLink(std::string link);
  void clearPnLink() { pnLink_.reset(); }
  // Shows the stored link in place of the current screen and clears it; nothing when none is stored.
  void redirectToPnLink();

  // How the root shows a link (a replace of the current screen).
  void onRedirect(std::function<void(const std::string&)> redirect) { redirect_ = std::move(redirect); }

 private:
  std::optional<std::string> pnLink_;
  std::function<void(const std::string&)> redirect_;
};

}  // namespace app
