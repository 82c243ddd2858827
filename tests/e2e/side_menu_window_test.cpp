// The side menu in the real window under Xvfb, signed in on the service double: taller than the
// window, it scrolls under the wheel down to its last entry, which still leads where it should;
// Escape closes it. With TESSARY_SCREENSHOTS set to a folder, the menu is saved there as PNGs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "tests/e2e/chat_window_test.hpp"
#include "tests/e2e/signed_in_window.hpp"
#include "tests/e2e/xvfb_display.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/hands.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::Point;
using e2e::waitUntil;
using e2e::WindowProcess;

constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;

// Places on the 415 x 900 window: the bottom menu's "Menu" tab at its start; the menu's panel over
// the left three quarters; its last entry, once scrolled to the end, along the window's foot; a
// place of the screen beside the panel, under the shade while the menu is open.
constexpr Point kMenuTab{35, 872};
constexpr Point kInPanel{150, 450};
constexpr Point kLastEntry{100, 876};
constexpr Point kBesidePanel{380, 450};

// The last entry of a development build's menu opens the kit's gallery.
constexpr const char* kGalleryTitle = "Kit gallery";
constexpr const char* kTrackPath = "/api-general/account/v1/track/";

class SideMenuWindow : public e2e::ChatWindowTest {
 protected:
  SideMenuWindow() : ChatWindowTest("side-menu") {}
  // The window goes before the double and its scratch folder.
  void TearDown() override {
    window_.reset();
    ChatWindowTest::TearDown();
  }

  // Opens the window on the timeline's page, which has the bottom menu, once it is drawn.
  void openOnTimeline(e2e::Hands& hands, const std::vector<std::string>& extra) {
    e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
    auto command = e2e::windowCommand(service_, scratch_ / "profile", "/timeline");
    command.insert(command.end(), extra.begin(), extra.end());
    window_.emplace(command, display_.name(), scratch_ / "window.log");
    ASSERT_TRUE(hands.ready());
    ASSERT_TRUE(waitUntil([&] { return hands.findWindow(); }, 60s)) << windowLog();
    ASSERT_TRUE(waitUntil([&] { return !e2e::requestsTo(service_, "POST", kTrackPath).empty(); }, 60s)) << windowLog();
    std::this_thread::sleep_for(1500ms);
  }

  void shot(const e2e::Hands& hands, const char* name) const {
    if (!shots_.empty()) hands.snapshot(shots_ / (std::string(name) + ".png"));
  }

  std::optional<WindowProcess> window_;
};

TEST_F(SideMenuWindow, TheMenuScrollsToItsLastEntryWhichLeadsWhereItShould) {
  e2e::Hands hands(display_.name(), kWindowWidth, kWindowHeight);
  // The window ends by itself once the gallery is on the page.
  openOnTimeline(hands, {"--exit-when-shown", kGalleryTitle});
  hands.click(kMenuTab);
  std::this_thread::sleep_for(1s);
  shot(hands, "side-menu-open");
  hands.wheel(kInPanel, 15);
  std::this_thread::sleep_for(1s);
  shot(hands, "side-menu-scrolled");
  hands.click(kLastEntry);
  ASSERT_TRUE(waitUntil([&] { return !window_->running(); }, 30s)) << "the last entry was not there to be clicked\n"
                                                                   << windowLog();
  EXPECT_NE(windowLog().find(kGalleryTitle, windowLog().find("shown:")), std::string::npos) << windowLog();
}

TEST_F(SideMenuWindow, EscapeClosesTheMenu) {
  e2e::Hands hands(display_.name(), kWindowWidth, kWindowHeight);
  openOnTimeline(hands, {});
  const auto uncovered = hands.colourAt(kBesidePanel);
  hands.click(kMenuTab);
  ASSERT_TRUE(waitUntil([&] { return hands.colourAt(kBesidePanel) != uncovered; }, 10s)) << "the menu did not open";
  hands.pressEscape();
  EXPECT_TRUE(waitUntil([&] { return hands.colourAt(kBesidePanel) == uncovered; }, 10s)) << "Escape left the menu open";
  shot(hands, "side-menu-closed-by-escape");
}

}  // namespace
