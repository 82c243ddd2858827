/*
 * Drives GalleryScreen through TestDriver: open builds the screen, shows its view, starts it and
 * runs the loop until idle, and the tests then tap, type, change, swipe and answer overlays by key
 * and read the rebuilt tree. The last test removes the screen while an alert is open to check that
 * its coroutine does not outlive it.
 */
#include "core/ui/gallery_screen.hpp"

#include <gtest/gtest.h>

#include "core/ui/test_driver.hpp"

namespace ui {
namespace {

class Gallery : public ::testing::Test {
 protected:
  // show comes before start, and runUntilIdle afterwards runs the overlay open that start posted.
  void open(GalleryScreen::Options options = {}) {
    screen = std::make_unique<GalleryScreen>(ui.root(), std::move(options));
    ui.show([this] { return screen->view(); });
    screen->start();
    ui.runUntilIdle();
  }
  // Switching sections goes through the segment's change handler, as a user's choice does.
  void section(const char* name) { ui.change(ui.byKey("sections"), Value(name)); }

  TestDriver ui;
  std::unique_ptr<GalleryScreen> screen;
};

TEST_F(Gallery, EverySectionIsReachedThroughTheSegment) {
  open();
  EXPECT_TRUE(ui.has("basics"));
  for (const char* name : {"lists", "forms", "media", "video", "overlays", "basics"}) {
    SCOPED_TRACE(name);
    section(name);
    EXPECT_EQ(ui.byKey("sections").prop("value"), name);
    EXPECT_TRUE(ui.screen().has(name)) << ui.dump();
  }
}

TEST_F(Gallery, ControlsReportToTheScreen) {
  open();
  ui.byKey("tap-me").tap();
  ui.byKey("fab").tap();
  EXPECT_EQ(ui.byKey("taps").text(), "Taps: 2");

  section("forms");
  ui.byKey("name").type("Ann");
  EXPECT_EQ(ui.byKey("greeting").text(), "Hello, Ann");
  ui.change(ui.byKey("notify"), Value(false));
  EXPECT_EQ(ui.byKey("notify").prop("checked"), "false");

  section("lists");
  ui.swipe(ui.byKey("person-Alice"), "Delete");
  EXPECT_FALSE(ui.byKey("people").has("person-Alice"));
  ui.pullToRefresh();
  EXPECT_TRUE(ui.byKey("people").has("People (refreshed 1)"));
}

TEST_F(Gallery, OverlaysAnswerIntoTheLastAnswerLine) {
  open({.section = "overlays", .overlay = "", .console = false, .menu = false});
  ui.byKey("open-confirm").tap();
  ui.confirm("Are you sure you want to delete this row?").accept();
  EXPECT_EQ(ui.byKey("answer").text(), "Last answer: confirmed");

  ui.byKey("open-sheet").tap();
  // The sheet lists a Cancel button after the three entries the screen gave it.
  EXPECT_EQ(ui.sheet("Actions for the row").buttons(), (std::vector<std::string>{"Share", "Copy", "Delete", "Cancel"}));
  ui.sheet("Actions for the row").choose("Copy");
  EXPECT_EQ(ui.byKey("answer").text(), "Last answer: Copy");

  ui.byKey("open-prompt").tap();
  ui.prompt("Rename").fill("name", "Mine").choose("Save");
  EXPECT_EQ(ui.byKey("answer").text(), "Last answer: Mine");

  ui.byKey("open-modal").tap();
  ui.byKey("choose").tap();
  EXPECT_EQ(ui.byKey("answer").text(), "Last answer: chosen");
  // Choosing inside the modal closes it, so none remain open.
  EXPECT_TRUE(ui.modals().empty());

  ui.byKey("open-toast").tap();
  EXPECT_EQ(ui.toasts(), std::vector<std::string>{"Saved to the gallery"});
}

TEST_F(Gallery, StartingWithAnOverlayOrTheConsoleShowsThem) {
  open({.section = "overlays", .overlay = "alert", .console = true, .menu = false});
  EXPECT_EQ(ui.alert("Alert").buttons(), std::vector<std::string>{"OK"});
  EXPECT_EQ(ui.byKey("console").byKey("entries").children().size(), 2u);
  // Markup in an entry stays text.
  EXPECT_TRUE(ui.byKey("console").byKey("entries").children()[0].text().find("<b>markup stays text</b>") !=
              std::string::npos);
  // Leaving the screen, as the router does: the next one is shown, the gallery goes away.
  ui.root().show([] { return Node(Kind::Page); });
  screen.reset();
  ui.runUntilIdle();
  EXPECT_TRUE(ui.overlays().empty()) << "the gallery's alert outlived it";
}

}  // namespace
}  // namespace ui
