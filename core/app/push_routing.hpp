#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "core/api/operation.hpp"
#include "core/app/push_link.hpp"
#include "core/base/signal.hpp"
#include "core/base/settings.hpp"

namespace app {

// Where a tapped notification leads: a screen to show, a chat to mark read, or neither.
struct PushRoute {
  std::optional<std::string> link;
  std::optional<std::string> markReadChatId;

  bool operator==(const PushRoute&) const = default;
};

// Routes a tapped notification by its additional data's "notificationType" and the tapped action's
// id (empty for a tap on the notification itself). Data that is text is parsed as JSON first;
// data that does not parse, or lacks a field its route needs, leads nowhere.
PushRoute routePushNotification(const boost::json::value& additionalData, std::string_view actionId);

// The push hook of the signed-in user. The push service needs a native bridge this desktop build
// does not have: initialisation fails, once per sign-in, and no notification ever arrives.
// `notificationTapped` is what such a bridge would call.
class PushNotifications {
 public:
  PushNotifications(const base::Settings& settings, PushLink& pushLink, asio::any_io_executor executor);
  ~PushNotifications();
  PushNotifications(const PushNotifications&) = delete;
  PushNotifications& operator=(const PushNotifications&) = delete;

  void init();
  void notificationTapped(const boost::json::value& additionalData, std::string_view actionId);

 private:
  const base::Settings& settings_;
  PushLink& pushLink_;
  asio::any_io_executor executor_;
  base::Signal signal_;
  bool initTried_ = false;
};

}  // namespace app
