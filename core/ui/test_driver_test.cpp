/*
 * Tests a small notes screen through TestDriver, which applies the core's frames to a page model
 * and sends events back the way the renderer does. The fixture builds a NotesScreen on the
 * driver's root and shows its view. Each test then taps, types, swipes and answers overlays, and
 * reads the page back by key and text. The screen's handlers spawn coroutine steps that wait on a
 * prompt or a confirmation, so an overlay is open only after the tap has been run, and each
 * finished step makes the screen render again.
 */
#include "core/ui/test_driver.hpp"

#include <gtest/gtest.h>

#include "core/ui/builders.hpp"
#include "core/ui/ui.hpp"

namespace ui {
namespace {

// One input named "text": handleAdd reads its answer under that name, and the tests fill it under
// that name.
std::vector<PromptInput> noteInputs() { return {{"text", "What to remember"}}; }

// A small screen written the way the client's screens are: a view that reads like the screen,
// handlers that call named steps, steps that wait on overlays.
class NotesScreen {
 public:
  explicit NotesScreen(Root& root) : ui_(root) {}

  // The whole tree is rebuilt from notes_ and filter_ on each call; a row is left out unless its
  // note contains the filter, so with filter "br" only "bread" stays. Rows are keyed by their note
  // text, which byKey("milk") and childKeys depend on.
  Node view() const {
    std::vector<Node> rows;
    for (const auto& note : notes_) {
      if (!filter_.empty() && note.find(filter_) == std::string::npos) continue;
      // The note is captured by value, so Delete asks about the text this row showed when it was
      // rendered.
      rows.push_back(itemSliding(item(label(note)), {itemOption("Delete").color("danger").onTap([this, note] {
                                   self()->ui_.spawn(self()->handleDelete(note));
                                 })})
                         .key(note));
    }
    // The footer label carries notes_.size(), which the tests read back as the badge: "3" once
    // "eggs" joins "milk" and "bread".
    return page(header(toolbar(title("Notes"), buttons("end", iconButton("add").key("add").onTap([this] {
                                 self()->ui_.spawn(self()->handleAdd());
                               })))),
                content(refresher().onRefresh([this] { ++self()->refreshes_; }),
                        searchbar("filter", "Search...").onInput([this](std::string text) { self()->filter_ = std::move(text); }),
                        list(std::move(rows)).key("notes")),
                footer(toolbar(label("Notes", notes_.size()).key("count"))));
  }

  int refreshes() const { return refreshes_; }

 private:
  // view() is const, but the handlers it installs change the screen; self() casts the const away
  // for them.
  NotesScreen* self() const { return const_cast<NotesScreen*>(this); }

  asio::awaitable<void> handleAdd() {
    auto values = co_await ui_.prompt("New note", noteInputs(), "Add");
    // A cancelled prompt answers none, and an empty text adds nothing either.
    if (!values || values->at("text").empty()) co_return;
    notes_.push_back(values->at("text"));
    ui_.toast("Note added", 1500);
  }

  asio::awaitable<void> handleDelete(std::string note) {
    auto question = "Delete \"" + note + "\"?";
    bool sure = co_await ui_.confirm(std::move(question), "Delete");
    if (!sure) co_return;
    // std::erase removes every note equal to this text, so duplicates go together.
    std::erase(notes_, note);
  }

  Ui ui_;
  std::vector<std::string> notes_ = {"milk", "bread"};
  std::string filter_;
  int refreshes_ = 0;
};

class Notes : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = std::make_unique<NotesScreen>(ui.root());
    ui.show([this] { return screen->view(); });
  }
  // Declared before screen, so it is destroyed after it: the screen's Ui closes its overlays on a
  // Root that still exists.
  TestDriver ui;
  std::unique_ptr<NotesScreen> screen;
};

TEST_F(Notes, AddingANoteThroughThePromptListsItAndSaysSo) {
  ui.byKey("add").tap();
  ui.prompt("New note").fill("text", "eggs").choose("Add");
  EXPECT_EQ(ui.byKey("notes").childKeys(), (std::vector<std::string>{"milk", "bread", "eggs"}));
  EXPECT_EQ(ui.byKey("count").badge(), "3");
  EXPECT_EQ(ui.toasts(), std::vector<std::string>{"Note added"});
  // The toast was given 1500 ms of the manual clock, so advancing exactly that much removes it.
  ui.advance(base::Millis(1500));
  EXPECT_TRUE(ui.toasts().empty());
}

TEST_F(Notes, DeletingASwipedNoteNeedsTheConfirmation) {
  ui.swipe(ui.byKey("milk"), "Delete");
  // Cancelling answers false, so handleDelete returns and "milk" stays listed.
  ui.confirm("Delete \"milk\"?").cancel();
  EXPECT_TRUE(ui.byKey("notes").has("milk"));

  ui.swipe(ui.byKey("milk"), "Delete");
  ui.confirm("Delete \"milk\"?").accept();
  EXPECT_EQ(ui.byKey("notes").childKeys(), std::vector<std::string>{"bread"});
  EXPECT_EQ(ui.byKey("count").badge(), "1");
}

TEST_F(Notes, TypingInTheSearchbarFiltersAndPullingRefreshes) {
  ui.byKey("filter").type("br");
  EXPECT_EQ(ui.byKey("notes").childKeys(), std::vector<std::string>{"bread"});
  ui.pullToRefresh();
  EXPECT_EQ(screen->refreshes(), 1);
}

TEST_F(Notes, FailuresShowThePartOfThePageConcerned) {
  try {
    ui.byKey("notes").byText("cheese");
    FAIL() << "found a note that is not there";
  } catch (const TestFailure& failure) {
    std::string message = failure.what();
    EXPECT_NE(message.find("no node with the text \"cheese\""), std::string::npos) << message;
    EXPECT_NE(message.find("item-sliding key=milk"), std::string::npos) << message;
    EXPECT_NE(message.find("label #"), std::string::npos) << message;
  }
  // A title has no tap handler, so the driver refuses the tap.
  EXPECT_THROW(ui.byText("Notes").tap(), TestFailure) << "a title does not take taps";
  try {
    ui.confirm("Delete everything?");
    FAIL() << "found a confirmation that is not open";
  } catch (const TestFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find("open overlays: none"), std::string::npos) << failure.what();
  }
}

}  // namespace
}  // namespace ui
