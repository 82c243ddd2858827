// The window tests' layout query in the real window under Xvfb, on the kit's gallery: it answers
// what a user sees. What lies under an overlay's shade is there but not visible, a text the kit
// draws in a shadow root (a toast's) is found, and a node is found by the core's tree even where
// the page draws it elsewhere (a menu's panel lives at the top of the app).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/chat_window_test.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::byKey;
using e2e::byText;

class PageQueryWindow : public e2e::ChatWindowTest {
 protected:
  PageQueryWindow() : ChatWindowTest("page-query") {}
};

TEST_F(PageQueryWindow, WhatAnOverlayCoversIsThereButNotVisibleAndAToastsTextIsFound) {
  ASSERT_TRUE(open("/test?section=overlays&overlay=alert")) << why();
  ASSERT_TRUE(window().waitStill(byText("Something happened."))) << why();
  const auto covered = window().page().ask(byKey("open-alert"));
  EXPECT_TRUE(covered.there && !covered.visible && covered.box.width > 0) << window().page().last();

  ASSERT_TRUE(window().click(byText("OK"))) << why();
  ASSERT_TRUE(window().waitHidden(byText("Something happened."))) << why();
  ASSERT_TRUE(window().click(byKey("open-toast"))) << "the button is not uncovered again\n" << why();
  EXPECT_TRUE(window().waitStill(byText("Saved to the gallery"))) << why();
}

TEST_F(PageQueryWindow, AMenusEntriesAreFoundInsideItsNodeAndGoWhenItCloses) {
  ASSERT_TRUE(open("/test?section=media&menu=1")) << why();
  const auto entry = window().waitStill(byText("Settings").within("menu"));
  ASSERT_TRUE(entry) << why();
  // The menu's own box is its panel, holding the entry.
  const auto panel = window().page().ask(byKey("menu"));
  EXPECT_TRUE(panel.visible && panel.box.contains(entry->box.centre())) << window().page().last();
  EXPECT_FALSE(window().page().ask(byKey("menu-button")).visible) << "the shade covers the page";

  window().hands().pressEscape();
  EXPECT_TRUE(window().waitHidden(byText("Settings").within("menu"))) << why();
  EXPECT_TRUE(window().waitStill(byKey("menu-button"))) << why();
}

}  // namespace
