#pragma once

#include <cstdint>

#include "core/app/screen.hpp"
#include "core/ui/node.hpp"

namespace app {

// The menu at the foot of the main screens: the side menu, the timeline, events, chats, blogs or
// moments, calls or contacts, with the counters' badges. A screen that shows it owns one; it
// follows the settings screen's two switches while it exists.
class BottomMenu {
 public:
  explicit BottomMenu(const ScreenContext& context);
  ~BottomMenu();
  BottomMenu(const BottomMenu&) = delete;
  BottomMenu& operator=(const BottomMenu&) = delete;

  ui::Node view() const;

  bool momentsInsteadOfBlogs() const { return moments_; }
  bool contactsInsteadOfCalls() const { return contacts_; }

 private:
  ui::Node tab(std::string key, std::string icon, std::string text, std::string address,
               const char* counter = nullptr) const;

  ScreenContext context_;
  bool moments_ = false;
  bool contacts_ = false;
  std::uint64_t momentsHandler_ = 0;
  std::uint64_t contactsHandler_ = 0;
};

}  // namespace app
