// The image editor in the real window under Xvfb: the kit gallery's editor section opens the
// editor on an 800 x 600 picture; a click on Done makes the page post the result, which the core
// reads as a PNG no wider than 400 pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/chat_window_test.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::byText;
using e2e::waitUntil;

const e2e::Find kDone = byText("Done").within("editor");
const e2e::Find kEdited = byText("Edited: 400 x 300");

class ImageEditorWindow : public e2e::ChatWindowTest {
 protected:
  ImageEditorWindow() : ChatWindowTest("editor") {}
};

TEST_F(ImageEditorWindow, DonePostsTheCroppedPictureScaledDownTo400PixelsWide) {
  ASSERT_TRUE(open("/test?section=editor")) << why();
  // The picture loads a moment after the page is drawn, and Done before that posts nothing: the
  // click is repeated until the page has what the core read from the posted result (under the
  // editor, which covers the whole page).
  const auto read = [&] { return waitUntil([&] { return window().page().ask(kEdited).there; }, 2s, 100ms); };
  const bool edited = waitUntil([&] { return window().click(kDone) && read(); }, 60s, 100ms);
  EXPECT_TRUE(edited) << why();
  shot("image-editor-done");
}

}  // namespace
