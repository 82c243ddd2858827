#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/page_query.hpp"
#include "tests/e2e/xvfb_display.hpp"

// Last in the includer's list, with what it includes: Xlib's macros (None, Bool, Status) break
// many headers.
#include "tests/e2e/hands.hpp"

namespace e2e {

// One window of the program under a test: its process, the hands on its display and its page's
// layout query. Clicks and typing go to what the page says is where, once it stands still.
class TestWindow {
 public:
  // Starts `command` on `display` answering layout queries on a socket in `folder`; the window's
  // output goes to folder/<name>.log.
  TestWindow(std::vector<std::string> command, const std::string& display, const std::filesystem::path& folder,
             const std::string& name = "window");

  // Waits until the window is on the screen and its page has drawn its first frame.
  bool shown(std::chrono::milliseconds limit = std::chrono::seconds(60));
  bool running() const { return process_.running(); }
  Hands& hands() { return hands_; }
  PageQuery& page() { return page_; }
  std::string log() const;

  // `what` once it is visible and stands still; nothing when it never was within `limit`.
  std::optional<Seen> waitStill(const Find& what, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return page_.waitStill(what, limit);
  }
  std::optional<Point> centreOf(const Find& what, std::chrono::milliseconds limit = std::chrono::seconds(30));
  bool waitHidden(const Find& what, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return page_.waitHidden(what, limit);
  }
  // Turns the wheel over the middle of `over` until `what` is visible: down for positive `notches`.
  bool wheelUntilVisible(const Find& what, const Find& over, int notches = 3,
                         std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Clicks the middle of `what` once it is visible and stands still.
  bool click(const Find& what, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Clicks a field, waits until it has the keyboard (keys typed sooner are lost), types `text` and
  // waits until the field holds it.
  bool typeInto(const Find& field, const std::string& text);
  // Saves what the window shows as <folder>/<name>.png; no folder, no picture.
  void shot(const std::filesystem::path& folder, const std::string& name) const;

  // For failure messages: the page's last answer and the window's output.
  std::string why() const { return page_.last() + "\n" + log(); }

 private:
  static std::vector<std::string> withQueries(std::vector<std::string> command, const std::filesystem::path& socket);

  std::filesystem::path log_;
  WindowProcess process_;
  Hands hands_;
  PageQuery page_;
};

}  // namespace e2e
