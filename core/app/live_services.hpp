#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/app/call_watch.hpp"
#include "core/app/counters_service.hpp"
#include "core/app/counters_store.hpp"
#include "core/app/navigator.hpp"
#include "core/app/push_link.hpp"
#include "core/app/push_routing.hpp"
#include "core/app/services.hpp"

namespace app {

// What runs only while a user is signed in: the unread counters with their channel, the
// incoming-call watch and the push hook. Channels authenticate with the token of the moment they
// open, so they belong to one user: the root makes them follow whoever the local store says is
// signed in, at the start of the page and after every screen change.
class LiveServices {
 public:
  LiveServices(Services& services, CountersStore& counters, PushLink& pushLink, Navigator& navigator,
               asio::any_io_executor executor);
  ~LiveServices();
  LiveServices(const LiveServices&) = delete;
  LiveServices& operator=(const LiveServices&) = delete;

  // Starts for the user signed in now, stops when nobody is, starts over for another user; the
  // same user's services are left running, so following twice opens nothing twice.
  void follow();
  // Closes the channels, drops pending fetches and sets every count back to 0.
  void stop();

  bool running() const { return running_ != nullptr; }
  // Null while nobody is signed in.
  CountersService* countersService() { return running_ ? &running_->counters : nullptr; }
  CallWatch* callWatch() { return running_ ? &running_->calls : nullptr; }
  PushNotifications* pushNotifications() { return running_ ? &running_->push : nullptr; }

 private:
  struct Running {
    Running(Services& services, CountersStore& counters, PushLink& pushLink, Navigator& navigator,
            asio::any_io_executor executor, std::string user);
    // First: the call watch keeps a reference to it.
    std::string username;
    CountersService counters;
    CallWatch calls;
    PushNotifications push;
  };

  // Opens both channels, fetches the counters and starts the push hook.
  void start(std::string username);
  // The signed-in user's name ("" when the profile has none yet); nothing without an access token.
  std::optional<std::string> signedInUser() const;

  Services& services_;
  CountersStore& counters_;
  PushLink& pushLink_;
  Navigator& navigator_;
  asio::any_io_executor executor_;
  std::unique_ptr<Running> running_;
};

}  // namespace app
