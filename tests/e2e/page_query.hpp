#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/e2e/window_geometry.hpp"

namespace e2e {

// What a window test looks for on the page: a node by its keys in the core's tree, from outer to
// inner with "/" between ("bottom-menu/chats"), and/or a text the page shows (white space runs read
// as one space), inside the keyed node when both are given.
struct Find {
  std::string key;
  std::string text;
  Find within(std::string keys) const { return {std::move(keys), text}; }
  std::string describe() const;
};
inline Find byKey(std::string keys) { return {std::move(keys), {}}; }
inline Find byText(std::string text) { return {{}, std::move(text)}; }

// The page's answer: where the first visible match is (or the first match, when none is visible),
// in window pixels.
struct Seen {
  bool there = false;
  // Laid out, not hidden or transparent, its centre in the window and nothing drawn over it there.
  bool visible = false;
  // It, or something inside it, has the keyboard.
  bool focused = false;
  Box box;
  double opacity = 0;
  std::string text;  // the node's text, or the text found
  std::string value;  // what a field holds
  int matches = 0;
  std::string error;  // the window did not answer (not started yet, gone), or the query was refused
  std::string describe() const;
};

// The running window's page, asked where things are through the window's query socket
// (--page-queries): window tests find what to click and where to read colours by the node or the
// text, not by fixed places of one layout, and wait for it to be there instead of for fixed times.
class PageQuery {
 public:
  explicit PageQuery(std::filesystem::path socket) : socket_(std::move(socket)) {}
  ~PageQuery();
  PageQuery(const PageQuery&) = delete;
  PageQuery& operator=(const PageQuery&) = delete;

  // What the page answers now.
  Seen ask(const Find& what);

  // Waits until `what` is visible and has stood still (its box and opacity unchanged) for
  // kStillFor: animations have ended and a click lands where it is seen. Answers what was seen
  // then; nothing when the wait ran out (last() tells what was seen instead).
  std::optional<Seen> waitStill(const Find& what, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Waits until `what` is not visible (gone, hidden or covered).
  bool waitHidden(const Find& what, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Waits until `what` has the keyboard.
  bool waitFocused(const Find& what, std::chrono::milliseconds limit = std::chrono::seconds(10));

  // For failure messages: the last answer and what it was an answer to.
  std::string last() const { return lastFind_.describe() + ": " + lastSeen_.describe(); }

  static constexpr std::chrono::milliseconds kStillFor{300};

 private:
  bool connect();
  void disconnect();

  std::filesystem::path socket_;
  int fd_ = -1;
  std::string buffer_;
  Find lastFind_;
  Seen lastSeen_;
};

}  // namespace e2e
