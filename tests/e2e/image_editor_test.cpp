// The image editor in the real window under Xvfb: the kit gallery's editor section opens the
// editor on an 800 x 600 picture; a click on Done makes the page post the result, which the core
// reads as a PNG no wider than 400 pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <unistd.h>

#include "tests/build_paths.hpp"
#include "tests/e2e/xvfb_display.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "tests/e2e/x_window.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;
// The editor's Done button: the right end of its bar along the bottom of the window.
constexpr int kDoneX = 380;
constexpr int kDoneY = 876;

TEST(ImageEditorWindow, DonePostsTheCroppedPictureScaledDownTo400PixelsWide) {
  e2e::XvfbDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  auto scratch = fs::temp_directory_path() / ("tessary-editor-" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  auto log = [&] {
    std::ifstream in(scratch / "window.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  {
    e2e::WindowProcess window({build_paths::kTessaryBinary, "--profile-dir", (scratch / "profile").string(), "--route",
                               "/test?section=editor", "--exit-when-shown", "Edited: 400 x 300"},
                              display.name(), scratch / "window.log");
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
    e2e::ShownWindow shown;
    ASSERT_TRUE(e2e::waitUntil([&] {
      shown = e2e::findShownWindow(x, kWindowWidth, kWindowHeight);
      return shown.id != 0;
    })) << log();
    // The picture loads a moment after the page is drawn; Done before that posts nothing, so the
    // click is repeated until the program has seen the result and ended.
    bool ended = e2e::waitUntil(
        [&] {
          if (!window.running()) return true;
          XTestFakeMotionEvent(x, -1, shown.rootX + kDoneX, shown.rootY + kDoneY, 0);
          XTestFakeButtonEvent(x, 1, True, 0);
          XTestFakeButtonEvent(x, 1, False, 0);
          XFlush(x);
          std::this_thread::sleep_for(1500ms);
          return !window.running();
        },
        90s, 100ms);
    XCloseDisplay(x);
    EXPECT_TRUE(ended) << log();
  }
  EXPECT_NE(log().find("Edited: 400 x 300"), std::string::npos) << log();
  fs::remove_all(scratch);
}

}  // namespace
