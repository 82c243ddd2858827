#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/json/object.hpp>

#include "core/base/asio.hpp"
#include "core/base/clock.hpp"
#include "core/ui/debug_console.hpp"
#include "core/ui/diff.hpp"
#include "core/ui/node.hpp"

namespace ui {

using View = std::function<Node()>;

// How the page closed an overlay: the button's role ("confirm", "cancel", "destructive", or the
// kit's "backdrop" for a tap outside and Escape), the button's index (-1 for none) and, for a
// prompt, the inputs' values by name.
struct OverlayAnswer {
  std::string role;
  int button = -1;
  std::map<std::string, std::string> values;
};

using OverlayHandler = asio::any_completion_handler<void(std::optional<OverlayAnswer>)>;

// A modal sheet: opens at `initialBreakpoint` (a share of the window's height) and can be dragged
// between the breakpoints; 0 among them lets it be dragged closed.
struct ModalSpec {
  std::vector<double> breakpoints = {0, 0.75, 1};
  double initialBreakpoint = 0.75;
  // Classes of the modal itself, for a look of its own. No breakpoints at all: not a sheet but a
  // modal over the whole window, gone on Escape or when the core closes it.
  std::string cssClass = {};
};

// The core's end of the page: it keeps the tree the page shows, rebuilds the visible tree once per
// loop turn after anything changed, sends the page only the difference, routes the page's events
// to the handlers of the current tree, and keeps the open overlays. One per page, on the core thread.
class Root {
 public:
  using SendToPage = std::function<void(std::string)>;

  // Rows built around the visible window of a virtual list, on each side.
  static constexpr std::size_t kOverscan = 10;
  // Rows shown before the page has reported what it sees.
  static constexpr std::size_t kInitialRows = 30;
  // The rows built stay while the visible ones are at least this many rows inside them (or reach
  // the list's end): a view that moves a little (rows drawing, the page holding a row in place)
  // gets no new rows, so the page has nothing to redraw and no spacer to resize.
  static constexpr std::size_t kKeepMargin = 3;

  Root(asio::any_io_executor executor, base::Clock& clock, SendToPage send);
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;
  ~Root();

  // The page (re)started: the next frame carries the whole tree.
  void pageReady();
  // An "event", "range" or "overlay-result" frame from the page. Others are ignored.
  void onPageFrame(const boost::json::object& frame);

  // Shows a new screen: its tree replaces the old one entirely (fields keep no text from the
  // screen before) and the debug console is emptied.
  void show(View view);
  // Something a screen shows changed: the tree is rebuilt and sent once, at the end of this turn.
  void invalidate();
  // Rebuilds and sends now if anything is pending; the loop does this on its own after invalidate.
  void flush();

  // "auto" (the system's preference), "light" or "dark".
  void setTheme(std::string theme);
  DebugConsole& console() { return console_; }

  // Overlays. `owner` identifies the screen's handle whose going away closes the overlay.
  std::uint64_t openOverlay(boost::json::object spec, const void* owner, OverlayHandler handler);
  std::uint64_t openModal(ModalSpec spec, View view, const void* owner, OverlayHandler handler);
  // Closes an overlay from the core's side; its waiter gets `answer` (none: no answer).
  void closeOverlay(std::uint64_t id, std::optional<OverlayAnswer> answer = std::nullopt);
  // Closes everything `owner` opened, answering none.
  void closeOwnedBy(const void* owner);
  // The newest modal `owner` opened, or 0.
  std::uint64_t topModal(const void* owner) const;
  void toast(std::string text, int durationMs);

  // The tree the page shows now.
  const Node& tree() const { return mounted_; }
  std::uint64_t framesSent() const { return seq_; }
  asio::any_io_executor executor() const { return executor_; }
  base::Clock& clock() { return clock_; }
  // Expires when the root goes away, for work that may outlive it.
  std::weak_ptr<bool> lifetime() const { return alive_; }

 private:
  struct Overlay {
    const void* owner = nullptr;
    // Held by pointer: asio 1.81's any_completion_handler cannot be move-assigned (it recurses).
    std::shared_ptr<OverlayHandler> handler;
    bool modal = false;
    ModalSpec spec;
    View view;
  };
  // What the page sees of a virtual list, and the rows last built around it.
  struct Window {
    std::size_t first = 0;
    std::size_t last = kInitialRows;
    std::int64_t scrollSerial = 0;
    std::size_t builtFirst = 0;
    std::size_t builtLast = 0;
  };
  static std::pair<std::size_t, std::size_t> rowsToBuild(const Window& window, std::size_t total);

  Node build();
  void expandVirtualLists(Node& node);
  Node* findMounted(std::uint64_t id);
  void onEvent(const boost::json::object& frame);
  void onRange(const boost::json::object& frame);
  void onOverlayResult(const boost::json::object& frame);
  void answer(Overlay overlay, std::optional<OverlayAnswer> answer);
  void send(const boost::json::object& frame);

  asio::any_io_executor executor_;
  base::Clock& clock_;
  SendToPage send_;
  View view_;
  std::uint64_t screenSerial_ = 0;
  std::string theme_ = "auto";
  DebugConsole console_;

  Node mounted_;
  bool mountedValid_ = false;
  IdSource ids_;
  std::uint64_t seq_ = 0;
  bool ready_ = false;
  bool dirty_ = false;
  bool scheduled_ = false;
  bool ackPending_ = false;
  std::unordered_map<std::uint64_t, Node*> index_;
  bool indexValid_ = false;
  std::unordered_map<std::string, Window> windows_;

  std::uint64_t overlaySerial_ = 0;
  std::map<std::uint64_t, Overlay> overlays_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
