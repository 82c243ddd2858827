#include "core/app/way_back.hpp"

#include <string>

namespace app {

namespace {

// The main screen this version has, where a way back with nowhere else to go ends.
constexpr const char* kHome = "/chats";

}  // namespace

void leaveForSure(Navigator& navigator) {
  // A copy: the navigator's path changes under the navigation.
  const std::string here = navigator.currentPath();
  navigator.handleGoBack();
  if (navigator.currentPath() == here) navigator.setRoot(kHome);
}

std::string landingAddress(const Navigator& navigator, const std::vector<std::string>& wanted) {
  for (const auto& address : wanted) {
    if (navigator.hasScreen(address)) return address;
  }
  return kHome;
}

}  // namespace app
