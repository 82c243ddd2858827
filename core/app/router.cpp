/*
 * Implements Router. navigate queues a request, and drain runs the queue unless a run is already
 * under way, so navigations asked for from hooks or screens run after the current one. perform
 * resolves the target and skips a repeat of the shown address. It then calls before, changes the
 * stack by mode, calls after, builds a screen when the entry has none, calls shown, and finally
 * calls the screen's willEnter. clear empties queue and stack, and clearing_ makes perform drop
 * any request made meanwhile.
 */
#include "core/app/router.hpp"

#include <cstdio>
#include <exception>

#include "core/base/probe.hpp"

namespace app {

namespace {

// Returned by reference when the stack is empty; being static, the reference stays valid.
const std::string kNoPath;

}  // namespace

Router::~Router() { clear(); }

void Router::navigate(std::string address, Mode mode) {
  // Always queued first; when nothing is running, drain performs it at once.
  queue_.push_back({std::move(address), mode});
  drain();
}

bool Router::back() {
  if (!canGoBack()) return false;
  // The address is left empty because Back takes its target from the stack.
  navigate({}, Mode::Back);
  return true;
}

void Router::drain() {
  // A call from inside perform returns here; its request stays queued, and the outer loop below
  // picks it up.
  if (busy_) return;
  busy_ = true;
  while (!queue_.empty()) {
    auto request = std::move(queue_.front());
    queue_.pop_front();
    try {
      perform(request);
    } catch (const std::exception& error) {
      // One failed navigation must not leave the router stuck: the next ones still run.
      std::fprintf(stderr, "tessary: navigation to %s failed: %s\n", request.address.c_str(), error.what());
    }
  }
  busy_ = false;
}

void Router::perform(const Request& request) {
  // During clear, requests made by a leaving screen are dropped instead of building new entries.
  if (clearing_) return;
  Location to;
  std::optional<RouteMatch> match;
  if (request.mode == Mode::Back) {
    // A queued Back may find the stack already shortened by earlier requests, so the size is
    // checked again here.
    if (stack_.size() < 2) return;
    // Stored paths are already the redirect targets, so Back matches without following redirects.
    to = stack_[stack_.size() - 2].location;
    match = matchRoute(to.path);
  } else {
    to = Location::parse(request.address);
    // to.path is rewritten to where the redirects end, so "/" is stored and reported as "/splash".
    match = matchRouteAfterRedirects(to.path);
  }
  const auto fullPath = to.fullPath();
  // Asking for the address already shown changes nothing, as in a browser's router.
  if (!stack_.empty() && stack_.back().fullPath == fullPath && request.mode != Mode::Back) return;
  base::probe::mark("route", fullPath);

  Location from = stack_.empty() ? Location{} : stack_.back().location;
  if (hooks_.before) hooks_.before(from, to);

  const RouteRecord* route = match ? match->record : nullptr;
  switch (request.mode) {
    case Mode::Push: {
      if (!stack_.empty()) leave(stack_.back());
      // A push records the full path of the entry it covers as the new entry's back.
      stack_.push_back(makeEntry(to, match, stack_.empty() ? std::string() : stack_.back().fullPath));
      break;
    }
    case Mode::Replace:
    case Mode::Root: {
      // Replace and Root carry the replaced entry's back over, so a replace keeps the address the
      // user would return to.
      std::string back = stack_.empty() ? std::string() : stack_.back().back;
      if (!stack_.empty()) leave(stack_.back());
      if (request.mode == Mode::Root) {
        while (!stack_.empty()) stack_.pop_back();
      } else if (!stack_.empty()) {
        stack_.pop_back();
      }
      stack_.push_back(makeEntry(to, match, std::move(back)));
      break;
    }
    case Mode::Back: {
      leave(stack_.back());
      stack_.pop_back();
      break;
    }
  }

  // For Back, route is the route matched for the entry now on top.
  if (hooks_.after) hooks_.after(route, to);
  auto& current = stack_.back();
  // A screen is built at most once per entry. Back reuses the kept screen and never builds one,
  // and an address with no match gets no screen.
  if (!current.screen && match && request.mode != Mode::Back && hooks_.makeScreen) {
    current.screen = hooks_.makeScreen(*match, to);
  }
  // Drawing happens before willEnter, on the entry now on top.
  if (hooks_.shown) hooks_.shown();
  if (current.screen) current.screen->willEnter();
}

Router::Entry Router::makeEntry(const Location& location, const std::optional<RouteMatch>& match, std::string back) {
  Entry entry;
  entry.location = location;
  entry.fullPath = location.fullPath();
  entry.back = std::move(back);
  entry.route = match ? match->record : nullptr;
  return entry;
}

void Router::leave(Entry& entry) {
  if (entry.screen) entry.screen->willLeave();
}

const std::string& Router::currentPath() const { return stack_.empty() ? kNoPath : stack_.back().fullPath; }

const RouteRecord* Router::currentRoute() const { return stack_.empty() ? nullptr : stack_.back().route; }

Screen* Router::currentScreen() const { return stack_.empty() ? nullptr : stack_.back().screen.get(); }

const std::string& Router::recordedBack() const { return stack_.empty() ? kNoPath : stack_.back().back; }

void Router::clear() {
  clearing_ = true;
  queue_.clear();
  // Only the top entry's screen gets willLeave; the screens below are destroyed without it.
  if (!stack_.empty()) leave(stack_.back());
  // The newest screens go first, as they would leave the history.
  while (!stack_.empty()) stack_.pop_back();
  clearing_ = false;
}

}  // namespace app
