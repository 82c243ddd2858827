/*
 * Tests the overlay steps a Ui offers: confirmations, action sheets, prompts, alerts, toasts and
 * modal sheets. A TestDriver plays the page against a Root. Each step is a coroutine that start()
 * spawns on the driver's loop. start() runs the loop until idle and returns a shared optional that
 * fills only once the step answers. Tests check that the optional is still empty while the overlay
 * is open, act on the overlay as the page would, and then check both the answer and that the
 * overlay has gone. The fixture first shows a one-label screen, so overlays open over a mounted
 * tree.
 */
#include "core/ui/ui.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>

#include "core/ui/builders.hpp"
#include "core/ui/test_driver.hpp"

namespace ui {
namespace {

// Runs `step` on the driver's loop and keeps what it answers.
template <class T>
std::shared_ptr<std::optional<T>> start(TestDriver& driver, asio::awaitable<T> step) {
  // Shared so that the completion handler can still write into it after start returns.
  auto result = std::make_shared<std::optional<T>>();
  // A step that throws rethrows inside the completion handler, so the failure surfaces while the
  // loop runs instead of leaving the optional empty.
  asio::co_spawn(driver.context(), std::move(step), [result](std::exception_ptr failure, T value) {
    if (failure) std::rethrow_exception(failure);
    *result = std::move(value);
  });
  // Runs only until idle: a step waiting for the page stays suspended, so the result is usually
  // still empty on return.
  driver.runUntilIdle();
  return result;
}

class Overlays : public ::testing::Test {
 protected:
  void SetUp() override { driver.show([] { return page(content(label("Screen"))); }); }
  TestDriver driver;
  // Held by unique_ptr so that a test can destroy the Ui partway through and check what the
  // destruction closes.
  std::unique_ptr<Ui> ui = std::make_unique<Ui>(driver.root());
};

TEST_F(Overlays, ConfirmAnswersTrueOnlyThroughTheConfirmButton) {
  struct Case {
    const char* how;
    std::function<void(const OpenOverlay&)> close;
    bool answer;
  };
  // Three ways of closing the same confirmation; only pressing the confirm button should answer
  // true.
  const std::vector<Case> cases = {
      {"confirm button", [](const OpenOverlay& o) { o.choose("Delete"); }, true},
      {"Cancel", [](const OpenOverlay& o) { o.cancel(); }, false},
      {"backdrop or Escape", [](const OpenOverlay& o) { o.backdrop(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    auto answer = start(driver, ui->confirmAction("Are you sure you want to delete this chat?", "Delete"));
    auto alert = driver.confirm("Are you sure you want to delete this chat?");
    EXPECT_EQ(alert.header(), "Action confirmation");
    EXPECT_EQ(alert.cssClass(), "alert-confirm-action");
    EXPECT_EQ(alert.buttons(), (std::vector<std::string>{"Cancel", "Delete"}));
    EXPECT_EQ(alert.buttonRole("Cancel"), "cancel");
    EXPECT_EQ(alert.buttonRole("Delete"), "confirm");
    // Checked before closing, because an answer at this point would mean the step resolved without
    // a result from the page.
    EXPECT_FALSE(answer->has_value()) << "answered before the page did";
    c.close(alert);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, c.answer);
    // Every case must leave nothing open, so each iteration starts from a page with no overlays.
    EXPECT_TRUE(driver.overlays().empty());
  }
}

TEST_F(Overlays, ConfirmCannotBeFooledByARoleWithoutTheButton) {
  // A result naming the confirm role but not its button (a page fault) is no confirmation.
  auto answer = start(driver, ui->confirm("Leave?", "Leave"));
  // A hand-built page frame. Id 1 is the first overlay this fresh Root opened, so it targets the
  // confirm. Button -1 names no button even though the role says confirm.
  driver.root().onPageFrame(boost::json::object{{"type", "overlay-result"}, {"id", 1}, {"role", "confirm"}, {"button", -1}});
  driver.runUntilIdle();
  ASSERT_TRUE(answer->has_value());
  EXPECT_FALSE(**answer);
}

TEST_F(Overlays, ActionSheetKeepsTheOrderWithCancelLastAndAnswersTheChosenEntry) {
  // Entries are plain strings or {text, role} pairs; the Cancel entry is added after all of them.
  auto chosen = start(driver, ui->actionSheet("Actions for the public chat", {"Share", {"Leave", "destructive"}, "Copy"}));
  auto sheet = driver.sheet("Actions for the public chat");
  EXPECT_EQ(sheet.buttons(), (std::vector<std::string>{"Share", "Leave", "Copy", "Cancel"}));
  EXPECT_EQ(sheet.buttonRole("Leave"), "destructive");
  EXPECT_EQ(sheet.buttonRole("Cancel"), "cancel");
  sheet.choose("Leave");
  ASSERT_TRUE(chosen->has_value());
  EXPECT_EQ(**chosen, std::optional<std::string>("Leave"));

  // The unary + turns the captureless lambdas into function pointers, so both share one type in
  // the initializer list.
  for (auto close : {+[](const OpenOverlay& o) { o.cancel(); }, +[](const OpenOverlay& o) { o.backdrop(); }}) {
    auto none = start(driver, ui->actionSheet("Again", {"Share"}));
    close(driver.sheet("Again"));
    ASSERT_TRUE(none->has_value());
    EXPECT_EQ(**none, std::nullopt);
  }
}

TEST_F(Overlays, PromptAnswersTheTypedValuesOnlyThroughItsOkButton) {
  // The untouched "note" field still appears in the answer with the value it was given, so the map
  // holds every field and not only the typed ones.
  auto values = start(driver, ui->prompt("Rename", {{"name", "New name", "old"}, {"note", "Note", ""}}, "Save"));
  driver.prompt("Rename").fill("name", "new").choose("Save");
  ASSERT_TRUE(values->has_value() && (*values)->has_value());
  EXPECT_EQ(***values, (std::map<std::string, std::string>{{"name", "new"}, {"note", ""}}));

  auto cancelled = start(driver, ui->prompt("Rename", {{"name", "New name", "old"}}));
  // Text typed before cancelling is thrown away, and the step answers nullopt.
  driver.prompt("Rename").fill("name", "typed").cancel();
  EXPECT_EQ(**cancelled, std::nullopt);
}

TEST_F(Overlays, AlertAnswersItsButtonAndToastsCloseAfterTheirDurationOnTheCoreClock) {
  auto chosen = start(driver, ui->alert("Error", "Something failed.", {{"Retry", ""}, {"OK", "confirm"}}));
  driver.alert("Error").choose("Retry");
  EXPECT_EQ(**chosen, std::optional<std::string>("Retry"));

  // A toast has no handler and gives no answer. Its close is timed on the driver's clock, which
  // moves only when the test advances it.
  ui->toast("Copied", 2000);
  driver.runUntilIdle();
  EXPECT_EQ(driver.toasts(), std::vector<std::string>{"Copied"});
  // At 1999 ms the toast is still shown; the final millisecond reaches its 2000 ms duration and
  // the timer closes it.
  driver.advance(base::Millis(1999));
  EXPECT_EQ(driver.toasts().size(), 1u);
  driver.advance(base::Millis(1));
  EXPECT_TRUE(driver.toasts().empty());
}

TEST_F(Overlays, AScreenThatGoesAwayClosesItsOverlaysAndItsStepsGetNoAnswer) {
  auto chosen = start(driver, ui->actionSheet("Actions", {"Share"}));
  auto confirmed = start(driver, ui->confirm("Sure?", "Yes"));
  // Modals count among the driver's modals, not its overlays, hence the counts of 2 and 1.
  auto sheet = start(driver, ui->modal({}, [] { return page(content(label("In the sheet"))); }));
  EXPECT_EQ(driver.overlays().size(), 2u);
  EXPECT_EQ(driver.modals().size(), 1u);
  // Destroying the Ui is the screen going away. Its steps then answer as if dismissed: nullopt for
  // the sheets and false for the confirm.
  ui.reset();
  driver.runUntilIdle();
  EXPECT_TRUE(driver.overlays().empty()) << "the page was told to close them";
  EXPECT_TRUE(driver.modals().empty());
  EXPECT_EQ(**chosen, std::nullopt);
  EXPECT_EQ(**confirmed, false);
  EXPECT_EQ(**sheet, std::nullopt);
}

TEST_F(Overlays, ModalSheetOpensAtItsBreakpointAndAnswersWhatClosedIt) {
  // The page gets the breakpoints and the initial breakpoint as text props, with the list joined
  // by spaces.
  auto value = start(driver, ui->modal({{0, 0.75, 1}, 0.75}, [this] {
    // The modal's own button closes it from inside its view and answers a string.
    return page(content(button("Pick").onTap([this] { ui->closeModal("picked"); })));
  }));
  auto modals = driver.modals();
  ASSERT_EQ(modals.size(), 1u);
  EXPECT_EQ(modals[0].prop("breakpoints"), "0 0.75 1");
  EXPECT_EQ(modals[0].prop("initialBreakpoint"), "0.75");
  driver.byText("Pick").tap();
  EXPECT_EQ(**value, std::optional<std::string>("picked"));
  EXPECT_TRUE(driver.modals().empty());

  // A modal that is no sheet carries its own classes and no breakpoints.
  auto cover = start(driver, ui->modal({{}, 1, "viewer-modal"}, [] { return page(content(label("over all"))); }));
  ASSERT_EQ(driver.modals().size(), 1u);
  EXPECT_EQ(driver.modals()[0].prop("class"), "viewer-modal");
  EXPECT_EQ(driver.modals()[0].prop("breakpoints"), "");
  // Closing with no argument answers an empty string, which differs from the nullopt that a
  // dismissal gives.
  ui->closeModal();
  driver.runUntilIdle();
  EXPECT_EQ(**cover, std::optional<std::string>(""));
  EXPECT_TRUE(driver.modals().empty());

  // Dragged closed on the page: no answer.
  auto dragged = start(driver, ui->modal({}, [] { return page(content(label("x"))); }));
  auto sheet = driver.modals().front();
  // A dismiss event on the modal node, as the page sends when the sheet is dragged shut. The
  // modal's onDismiss closes the overlay without an answer.
  driver.root().onPageFrame(boost::json::object{{"type", "event"}, {"id", sheet.id()}, {"event", "dismiss"}});
  driver.runUntilIdle();
  EXPECT_EQ(**dragged, std::nullopt);
  EXPECT_TRUE(driver.modals().empty());
}

}  // namespace
}  // namespace ui
