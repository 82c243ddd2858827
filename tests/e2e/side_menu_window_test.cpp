// The side menu in the real window under Xvfb, signed in on the service double: taller than the
// window, it scrolls under the wheel down to its last entry, which still leads where it should;
// Escape closes it. With TESSARY_SCREENSHOTS set to a folder, the menu is saved there as PNGs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/chat_window_test.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::byKey;
using e2e::Point;
using e2e::waitUntil;

const e2e::Find kMenuTab = byKey("bottom-menu/menu");
const e2e::Find kPanel = byKey("side-menu");
// The last entry of a development build's menu opens the kit's gallery.
const e2e::Find kLastEntry = byKey("side-menu/test");
constexpr const char* kGalleryTitle = "Kit gallery";

class SideMenuWindow : public e2e::ChatWindowTest {
 protected:
  SideMenuWindow() : ChatWindowTest("side-menu") {}

  // Opens the window on the timeline's page, which has the bottom menu, once its menu tab is shown.
  void openOnTimeline(const std::vector<std::string>& extra = {}) {
    e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
    ASSERT_TRUE(open("/timeline", {.extra = extra})) << why();
    ASSERT_TRUE(window().waitStill(kMenuTab)) << why();
  }
};

TEST_F(SideMenuWindow, TheMenuScrollsToItsLastEntryWhichLeadsWhereItShould) {
  // The window ends by itself once the gallery is on the page.
  ASSERT_NO_FATAL_FAILURE(openOnTimeline({"--exit-when-shown", kGalleryTitle}));
  ASSERT_TRUE(window().click(kMenuTab)) << why();
  ASSERT_TRUE(window().waitStill(kPanel)) << "the menu did not open\n" << why();
  shot("side-menu-open");
  // Taller than the window: its last entry is below the window's foot until the wheel brings it up.
  ASSERT_TRUE(window().wheelUntilVisible(kLastEntry, kPanel, 5)) << "the wheel did not bring the last entry up\n" << why();
  shot("side-menu-scrolled");
  ASSERT_TRUE(window().click(kLastEntry)) << why();
  ASSERT_TRUE(waitUntil([&] { return !window().running(); }, 30s)) << "the last entry did not lead to the gallery\n" << why();
  EXPECT_NE(windowLog().find(kGalleryTitle, windowLog().find("shown:")), std::string::npos) << windowLog();
}

TEST_F(SideMenuWindow, EscapeClosesTheMenu) {
  ASSERT_NO_FATAL_FAILURE(openOnTimeline());
  ASSERT_TRUE(settle([](const e2e::Pixels&) { return true; })) << "the window kept changing";
  const auto before = pixels_;
  ASSERT_TRUE(window().click(kMenuTab)) << why();
  const auto panel = window().waitStill(kPanel);
  ASSERT_TRUE(panel) << "the menu did not open\n" << why();
  // A place of the screen beside the panel: under the menu's shade while it is open.
  ASSERT_LT(panel->box.right(), e2e::kWindowWidth - 20) << "no room beside the panel: " << window().page().last();
  const Point beside{(panel->box.right() + e2e::kWindowWidth) / 2, panel->box.centre().y};
  pixels_ = before;
  const auto uncovered = pixelAt(beside);
  EXPECT_NE(window().hands().colourAt(beside), uncovered) << "no shade beside the open menu";
  window().hands().pressEscape();
  EXPECT_TRUE(window().waitHidden(kPanel, 10s)) << "Escape left the menu open\n" << why();
  EXPECT_TRUE(waitUntil([&] { return window().hands().colourAt(beside) == uncovered; }, 10s)) << "the shade stayed";
  shot("side-menu-closed-by-escape");
}

}  // namespace
