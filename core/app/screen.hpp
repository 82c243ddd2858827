#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/app/counters_store.hpp"
#include "core/app/event_bus.hpp"
#include "core/app/navigator.hpp"
#include "core/app/push_link.hpp"
#include "core/app/routes.hpp"
#include "core/app/services.hpp"
#include "core/base/signal.hpp"
#include "core/ui/node.hpp"
#include "core/ui/root.hpp"
#include "core/ui/ui.hpp"

namespace app {

// The state the root shares with every screen for the life of the page.
struct SharedState {
  CountersStore countersStore;
  PushLink pushLink;
  EventBus eventBus;
  // Text typed in a conversation's composer and not sent, by user and chat, for this session.
  std::map<std::string, std::string> composerDrafts;
  // Where a step's unexpected failure goes besides the log: the error reports, when they run.
  std::function<void(const std::exception& failure)> reportFailure;
};

// Everything a screen is made with.
struct ScreenContext {
  ui::Root& root;
  Services& services;
  Navigator& navigator;
  SharedState& shared;
  const RouteRecord& route;
  RouteParams params;
  Location location;
};

// One screen of the interface: its state, its steps and its view. It is made when its route is
// shown and destroyed when it leaves the history; its cancellation signal ends its pending
// requests then.
class Screen {
 public:
  explicit Screen(const ScreenContext& context);
  virtual ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  virtual ui::Node view() const = 0;
  // About to be shown: right after it is made, and again when the user comes back to it.
  virtual void willEnter() {}
  // About to be hidden: another screen comes over it or takes its place.
  virtual void willLeave() {}

  const ScreenContext& context() const { return context_; }

 protected:
  // A step's hold on its screen: steps check it after every wait, since a screen may be gone by the
  // time an answer or a timer comes back.
  class Life {
   public:
    explicit Life(std::weak_ptr<bool> alive) : alive_(std::move(alive)) {}
    explicit operator bool() const { return !alive_.expired(); }

   private:
    std::weak_ptr<bool> alive_;
  };
  Life life() const { return Life(alive_); }

  // Starts a step on the core loop; the screen is drawn again when it ends. A failure the step does
  // not handle itself goes to the log and the error reports; the screen stays as it was.
  void run(asio::awaitable<void> step);
  // Handlers run outside view(), where changing the screen is their whole point.
  template <class T>
  T* self() const {
    return const_cast<T*>(static_cast<const T*>(this));
  }

  Services& services() const { return context_.services; }
  Navigator& navigator() const { return context_.navigator; }

  ScreenContext context_;
  mutable ui::Ui ui_;
  base::Signal signal_;

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

using ScreenFactory = std::function<std::unique_ptr<Screen>(const ScreenContext&)>;

// The screens built so far, by route name. A route whose screen is not registered shows no screen.
class ScreenRegistry {
 public:
  void add(std::string routeName, ScreenFactory factory) { factories_[std::move(routeName)] = std::move(factory); }
  const ScreenFactory* find(const std::string& routeName) const {
    auto found = factories_.find(routeName);
    return found == factories_.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, ScreenFactory> factories_;
};

}  // namespace app
