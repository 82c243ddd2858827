/*
 * Drives one running copy of the program for a test by starting its process with a page-query
 * socket in the test's folder, and by joining X input on its display to the page's layout answers.
 * Each action first asks the page where something is and waits for it to stand still, then acts at
 * the centre of its box. The members are built in their declared order (log path, process, hands,
 * page), and the process is handed the log path built just before it.
 */
#include "tests/e2e/test_window.hpp"

#include "tests/e2e/signed_in_window.hpp"

#include <X11/Xutil.h>

namespace e2e {

// The socket path is built twice, once for the process's command line and once for the page query,
// so both name the same <folder>/<name>.sock.
TestWindow::TestWindow(std::vector<std::string> command, const std::string& display, const std::filesystem::path& folder,
                       const std::string& name)
    : log_(folder / (name + ".log")),
      process_(withQueries(std::move(command), folder / (name + ".sock")), display, log_),
      hands_(display),
      page_(folder / (name + ".sock")) {}

// The command is taken by value and handed back longer: {"tessary"} becomes {"tessary",
// "--page-queries", "<folder>/window.sock"}.
std::vector<std::string> TestWindow::withQueries(std::vector<std::string> command, const std::filesystem::path& socket) {
  command.push_back("--page-queries");
  command.push_back(socket.string());
  return command;
}

// One deadline covers both waits, and left() gives what remains of it. If finding the window takes
// 40 s of the default 60 s, the wait for the "app" key gets about 20 s. It fails at once when the
// hands are not ready.
bool TestWindow::shown(std::chrono::milliseconds limit) {
  if (!hands_.ready()) return false;
  const auto end = std::chrono::steady_clock::now() + limit;
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  };
  return waitUntil([&] { return hands_.findWindow(); }, left()) &&
         waitUntil([&] { return page_.ask(byKey("app")).there; }, left(), std::chrono::milliseconds(100));
}

std::string TestWindow::log() const { return readText(log_); }

// The centre uses integer halves: a box at x 10, y 20, 101 wide and 40 high gives the point (60,
// 40).
std::optional<Point> TestWindow::centreOf(const Find& what, std::chrono::milliseconds limit) {
  const auto seen = page_.waitStill(what, limit);
  if (!seen) return std::nullopt;
  return seen->box.centre();
}

bool TestWindow::click(const Find& what, std::chrono::milliseconds limit) {
  const auto at = centreOf(what, limit);
  if (!at) return false;
  hands_.click(*at);
  return true;
}

// The centre of `over` is worked out once. On each poll (every 300 ms) visibility is checked
// before the wheel turns, so if `what` is already visible the wheel is never turned.
bool TestWindow::wheelUntilVisible(const Find& what, const Find& over, int notches, std::chrono::milliseconds limit) {
  const auto at = centreOf(over, limit);
  if (!at) return false;
  return waitUntil([&] {
    if (page_.ask(what).visible) return true;
    hands_.wheel(*at, notches);
    return false;
  }, limit, std::chrono::milliseconds(300));
}

// The click fails at once when the field never stands still. A field that does not take focus
// within 3 s is clicked again, up to three times. Once typed, the text only needs to appear
// somewhere in the field's value.
bool TestWindow::typeInto(const Find& field, const std::string& text) {
  // A field clicked while the kit is still setting it up may not take the keyboard: click again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!click(field)) return false;
    if (page_.waitFocused(field, std::chrono::seconds(3))) {
      hands_.type(text);
      return waitUntil([&] { return page_.ask(field).value.find(text) != std::string::npos; }, std::chrono::seconds(10),
                       std::chrono::milliseconds(100));
    }
  }
  return false;
}

// The first grab only sets what the next one is compared with. A failed grab ends the wait at
// once. The wait's result is ignored, so after 2 s the picture is taken even if the window is
// still changing.
void TestWindow::shot(const std::filesystem::path& folder, const std::string& name) const {
  if (folder.empty()) return;
  // What the page has laid out may not be painted yet: the picture is taken once two grabs in a
  // row are the same (or after a short while, for a page that keeps moving).
  std::string previous;
  waitUntil([&] {
    XImage* image = hands_.grab();
    if (!image) return true;
    std::string pixels(image->data, static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height));
    XDestroyImage(image);
    const bool same = pixels == previous;
    previous = std::move(pixels);
    return same;
  }, std::chrono::seconds(2), std::chrono::milliseconds(150));
  hands_.snapshot(folder / (name + ".png"));
}

}  // namespace e2e
