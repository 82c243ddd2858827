#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "core/base/asio.hpp"
#include "core/base/clock.hpp"
#include "core/ui/page_model.hpp"
#include "core/ui/root.hpp"

namespace ui {

// Raised when the driver cannot do what a test asked; the message shows the part of the page
// concerned.
class TestFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TestDriver;

// A node of the page as the driver sees it, by id.
class Found {
 public:
  Found(TestDriver& driver, std::uint64_t id) : driver_(&driver), id_(id) {}

  std::uint64_t id() const { return id_; }
  std::string kind() const;
  std::string key() const;
  // The node's own text.
  std::string text() const;
  // Every text in the subtree, in page order, joined by single blanks.
  std::string allText() const;
  // A property as text ("" when absent).
  std::string prop(std::string_view name) const;
  bool disabled() const;
  // The text of the first badge in the subtree ("" when there is none).
  std::string badge() const;
  std::vector<Found> children() const;
  // The keys of the children, in page order.
  std::vector<std::string> childKeys() const;
  // The own text of each child that has one, in page order.
  std::vector<std::string> childTexts() const;

  // Searches the subtree (the node included).
  Found byText(std::string_view text) const;
  Found byKey(std::string_view key) const;
  Found byKind(std::string_view kind) const;
  std::vector<Found> allByKind(std::string_view kind) const;
  bool has(std::string_view text) const;

  void tap() const;
  void type(std::string text) const;

  // The subtree as indented text.
  std::string dump() const;

 private:
  const PageModel::Element& element() const;
  TestDriver* driver_;
  std::uint64_t id_;
};

// An overlay the page shows.
class OpenOverlay {
 public:
  OpenOverlay(TestDriver& driver, std::uint64_t id) : driver_(&driver), id_(id) {}

  std::string kind() const;
  std::string header() const;
  std::string message() const;
  std::string cssClass() const;
  std::vector<std::string> buttons() const;
  std::string buttonRole(std::string_view text) const;
  // Closes it through the button with this text.
  void choose(std::string_view text) const;
  // Closes it through the button with role "confirm".
  void accept() const;
  // Closes it through "Cancel".
  void cancel() const;
  // Closes it with a tap outside (or Escape).
  void backdrop() const;
  // Types into a prompt's input before it is closed.
  const OpenOverlay& fill(std::string name, std::string value) const;

 private:
  const boost::json::object& spec() const;
  void answer(std::string role, int button) const;
  TestDriver* driver_;
  std::uint64_t id_;
};

// The page without a browser: the same frames, applied to a PageModel, and events sent back the
// way the renderer sends them. Runs the core's loop itself with a manual clock.
//   TestDriver ui;
//   NotesScreen screen(ui.root());
//   ui.show([&] { return screen.view(); });
//   ui.byText("Add").tap();
//   ui.prompt("New note").fill("text", "milk").accept();
class TestDriver {
 public:
  TestDriver();
  ~TestDriver();

  Root& root() { return *root_; }
  base::ManualClock& clock() { return clock_; }
  asio::io_context& context() { return context_; }

  void show(View view);
  // Runs the loop until nothing is left to run now.
  void runUntilIdle();
  // Moves the clock on and runs what came due.
  void advance(base::Millis by);

  // The whole page: the screen, its modal sheets and the debug console.
  Found app();
  // The screen's own tree.
  Found screen();
  Found byText(std::string_view text) { return app().byText(text); }
  Found byKey(std::string_view key) { return app().byKey(key); }
  Found byKind(std::string_view kind) { return app().byKind(kind); }
  bool has(std::string_view text) { return app().has(text); }

  void tap(const Found& node);
  void type(const Found& field, std::string text);
  void change(const Found& field, const Value& value);
  // Swipes the sliding item and taps its option with this text.
  void swipe(const Found& sliding, std::string_view option);
  // Reports that the page shows rows [first, last) of a virtual list.
  void scroll(const Found& list, std::size_t first, std::size_t last);
  void pullToRefresh();

  // The newest open overlay of each sort, found by its header (or message).
  OpenOverlay confirm(std::string_view message);
  OpenOverlay sheet(std::string_view header);
  OpenOverlay alert(std::string_view header);
  OpenOverlay prompt(std::string_view header);
  std::vector<OpenOverlay> overlays();
  // Texts of the toasts shown now.
  std::vector<std::string> toasts();
  // The modal sheets shown now.
  std::vector<Found> modals();

  const PageModel& page() const { return page_; }
  // Render frames received, and their sizes in bytes.
  std::size_t renderFrames() const { return renderFrames_; }
  std::size_t lastFrameBytes() const { return lastFrameBytes_; }
  // The CPU time spent reading and applying the core's frames, which a window's core does not
  // spend: benchmarks take it off the core thread's time.
  std::chrono::nanoseconds receiveCpu() const { return receiveCpu_; }
  std::string dump();

 private:
  friend class Found;
  friend class OpenOverlay;
  void receive(const std::string& text);
  void send(boost::json::object frame);
  void event(std::uint64_t id, std::string_view name, const boost::json::value& value);
  OpenOverlay findOverlay(std::string_view kind, std::string_view header, bool byMessage);
  [[noreturn]] void fail(const std::string& what, std::uint64_t near);

  asio::io_context context_;
  base::ManualClock clock_;
  PageModel page_;
  std::map<std::uint64_t, boost::json::object> overlays_;
  std::uint64_t lastSeq_ = 0;
  std::size_t renderFrames_ = 0;
  std::size_t lastFrameBytes_ = 0;
  std::chrono::nanoseconds receiveCpu_{0};
  std::unique_ptr<Root> root_;
};

}  // namespace ui
