/*
 * Checks Root's behaviour as a page sees it. Most tests go through TestDriver, which keeps a model
 * of the page built from the render frames and answers with event, range and overlay-result
 * frames; the first test uses Wire instead to read the raw frames. Each test shows a view, runs
 * the loop, and then checks the modelled page, counters kept by the view's closures, or the
 * frames' sizes and sequence numbers.
 */
#include "core/ui/root.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "core/ui/builders.hpp"
#include "core/ui/encode.hpp"
#include "core/ui/test_driver.hpp"

namespace ui {
namespace {

namespace json = boost::json;

// Collects what the root sends, without a driver, to look at the frames themselves.
struct Wire {
  asio::io_context context;
  base::ManualClock clock{context};
  std::vector<json::object> frames;
  // Declared after the context and clock, so the root is built after them and destroyed before
  // them; it keeps the clock by reference and holds the context's executor.
  Root root{context.get_executor(), clock, [this](std::string text) { frames.push_back(json::parse(text).as_object()); }};

  void run() {
    // restart clears the stopped state a finished poll leaves behind; without it later polls would
    // run nothing.
    context.restart();
    context.poll();
  }
};

TEST(Root, NothingIsSentBeforeThePageIsReadyThenTheWholeTreeOnceAndOnlyChangesAfter) {
  Wire wire;
  int views = 0;
  std::string text = "one";
  wire.root.show([&] {
    ++views;
    return page(content(label(text).key("text")));
  });
  // The view is set but the page has not reported ready, so the loop turn sends nothing.
  wire.run();
  EXPECT_TRUE(wire.frames.empty());

  wire.root.pageReady();
  wire.run();
  ASSERT_EQ(wire.frames.size(), 1u);
  // Render frames carry the protocol version and a sequence number that starts at 1.
  EXPECT_EQ(wire.frames[0].at("v"), kProtocolVersion);
  EXPECT_EQ(wire.frames[0].at("seq"), 1);
  EXPECT_EQ(wire.frames[0].at("patches").at(0).at("op"), "root");

  // Many changes in one turn: one rebuild, one frame.
  text = "two";
  wire.root.invalidate();
  wire.root.invalidate();
  wire.root.invalidate();
  // Reset after the invalidate calls and before the run: the rebuild happens in the loop turn, not
  // inside invalidate, so this counts the rebuilds of that turn only.
  views = 0;
  wire.run();
  EXPECT_EQ(views, 1);
  ASSERT_EQ(wire.frames.size(), 2u);
  // Only the label's text differs, so the frame holds a single text patch for its node instead of
  // the whole tree.
  EXPECT_EQ(json::serialize(wire.frames[1].at("patches")), R"([{"op":"text","id":4,"text":"two"}])");

  // A rebuild that changes nothing sends nothing.
  wire.root.invalidate();
  wire.run();
  // Unlike a page event in the next test, a rebuild the core starts itself sends no frame when the
  // tree is unchanged.
  EXPECT_EQ(wire.frames.size(), 2u);

  // A reloaded page gets the whole tree again.
  wire.root.pageReady();
  wire.run();
  ASSERT_EQ(wire.frames.size(), 3u);
  EXPECT_EQ(wire.frames[2].at("patches").at(0).at("op"), "root");
}

TEST(Root, EveryPageEventIsAnsweredWithAFrameEvenWhenNothingChanged) {
  TestDriver driver;
  driver.show([] { return page(content(button("Nothing").onTap([] {}))); });
  auto before = driver.renderFrames();
  driver.byText("Nothing").tap();
  // The empty handler changes nothing, yet the driver applies one more render frame.
  EXPECT_EQ(driver.renderFrames(), before + 1);
}

struct Form {
  std::string text;
  bool sent = false;
  Node view() {
    return page(content(input("message", "Message", text).onInput([this](std::string typed) { text = std::move(typed); }),
                        button("Send").onTap([this] {
                          sent = true;
                          text.clear();
                        })));
  }
};

TEST(Root, TypedTextIsNotSentBackButAValueTheScreenSetsOnPurposeIs) {
  TestDriver driver;
  Form form;
  driver.show([&] { return form.view(); });
  auto field = driver.byKey("message");
  field.type("hello");
  EXPECT_EQ(form.text, "hello");
  // The driver has already put the typed text into the field, as the page does; a frame this small
  // shows the core did not send the text back.
  EXPECT_LT(driver.lastFrameBytes(), 80u) << "the field's text came back to the page";
  // The value the driver set locally when typing.
  EXPECT_EQ(field.prop("value"), "hello");

  driver.byText("Send").tap();
  EXPECT_TRUE(form.sent);
  // Clearing the text in the tap handler is a change made by the screen itself, and the empty
  // value does reach the page.
  EXPECT_EQ(field.prop("value"), "") << "clearing after send reaches the page";
}

TEST(Root, ReturnInAFieldReachesItsEnterHandlerWithTheTypedTextAlreadyIn) {
  TestDriver driver;
  std::string text;
  std::vector<std::string> entered;
  driver.show([&] {
    return page(content(input("message", "Say something", text)
                            .onInput([&](std::string typed) { text = std::move(typed); })
                            .onEnter([&] { entered.push_back(text); }),
                        input("plain", "No return here")));
  });
  auto field = driver.byKey("message");
  field.type("hello");
  // An enter event built by hand and handed straight to the root.
  driver.root().onPageFrame(json::object{{"type", "event"}, {"id", field.id()}, {"event", "enter"}});
  driver.runUntilIdle();
  // A field that does not listen for Return ignores one the page sends anyway.
  driver.root().onPageFrame(json::object{{"type", "event"}, {"id", driver.byKey("plain").id()}, {"event", "enter"}});
  driver.runUntilIdle();
  // A single entry, holding "hello" because the input event had already run onInput before Return
  // arrived.
  EXPECT_EQ(entered, std::vector<std::string>{"hello"});
}

TEST(Root, ANewScreenReplacesTheOldTreeAndEmptiesTheDebugConsole) {
  TestDriver driver;
  driver.show([] { return page(content(input("name", "Name"))); });
  auto oldField = driver.byKey("name").id();
  driver.root().console().setVisible(true);
  // The entry ends with a line of three dashes; the checks below show it displayed without that
  // line and marked with rule="true".
  driver.root().console().append("[Log ID: 1] 12:00:00: here\n\"<b>x</b>\"\n---\n");
  driver.root().invalidate();
  driver.runUntilIdle();
  auto entry = driver.byKey("console").byText("[Log ID: 1] 12:00:00: here\n\"<b>x</b>\"\n");
  EXPECT_EQ(entry.prop("rule"), "true");
  EXPECT_EQ(driver.byKey("console").byKey("share").text(), "Share");

  driver.show([] { return page(content(input("name", "Name"))); });
  // Fields get fresh ids on a new screen, so text typed into the old one cannot carry over.
  EXPECT_NE(driver.byKey("name").id(), oldField) << "a field of the old screen was reused";
  EXPECT_EQ(driver.byKey("console").byKey("entries").children().size(), 0u);

  driver.root().console().setVisible(false);
  driver.root().invalidate();
  driver.runUntilIdle();
  // has matches a node whose text or key is "console".
  EXPECT_FALSE(driver.has("console"));
}

TEST(Root, EventsForRemovedOrDisabledNodesDoNothing) {
  TestDriver driver;
  int taps = 0;
  bool shown = true;
  driver.show([&] {
    return page(content(shown ? std::optional<Node>(button("Gone").onTap([&] { ++taps; })) : std::nullopt,
                        button("Off").disabled().onTap([&] { ++taps; })));
  });
  auto gone = driver.byText("Gone").id();
  shown = false;
  driver.root().invalidate();
  driver.runUntilIdle();
  // The removed button's id, the disabled button's id and an id never issued. Frames go to the
  // root directly because TestDriver::tap fails on a disabled listener and on a node no longer on
  // the page.
  for (auto id : {gone, driver.byText("Off").id(), std::uint64_t{999999}}) {
    driver.root().onPageFrame(json::object{{"type", "event"}, {"id", id}, {"event", "tap"}});
    driver.runUntilIdle();
  }
  EXPECT_EQ(taps, 0);
}

TEST(Root, VirtualListsBuildOnlyTheVisibleWindowAndFollowTheReportedRange) {
  TestDriver driver;
  std::size_t total = 10000;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  int built = 0;
  driver.show([&] {
    return page(content(virtualList("messages", total, [&](std::size_t i) {
                          ++built;
                          return item(label("Message " + std::to_string(i))).key("m" + std::to_string(i));
                        }).onRange([&](std::size_t first, std::size_t last) { ranges.emplace_back(first, last); })));
  });
  auto list = driver.byKey("messages");
  EXPECT_EQ(list.prop("total"), "10000");
  EXPECT_EQ(list.prop("start"), "0");
  // Before any range report the window is rows 0 to 30; the overscan adds 10 after it and none
  // before row 0, so 40 rows are built.
  EXPECT_EQ(list.children().size(), Root::kInitialRows + Root::kOverscan);
  EXPECT_EQ(built, static_cast<int>(Root::kInitialRows + Root::kOverscan));

  driver.scroll(list, 5000, 5020);
  EXPECT_EQ(ranges, (std::vector<std::pair<std::size_t, std::size_t>>{{5000, 5020}}));
  // The window 5000 to 5020 grows by 10 on each side: rows 4990 up to but not including 5030, so
  // the last key is m5029.
  EXPECT_EQ(list.prop("start"), "4990");
  EXPECT_EQ(list.childKeys().front(), "m4990");
  EXPECT_EQ(list.childKeys().back(), "m5029");

  // At the end of the list, a new message is one inserted row and a new total.
  driver.scroll(list, 9980, 10000);
  // The window now touches the end of the list, so the rows built reach the new row 10000.
  total = 10001;
  driver.root().invalidate();
  driver.runUntilIdle();
  EXPECT_EQ(list.childKeys().back(), "m10000");
  EXPECT_EQ(list.prop("total"), "10001");
  // The new row and the new total go as a small patch rather than the rows again.
  EXPECT_LT(driver.lastFrameBytes(), 2048u);
}

TEST(Root, VirtualListsKeepTheirRowsWhileTheViewMovesALittleInsideThem) {
  TestDriver driver;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  int built = 0;
  driver.show([&] {
    return page(content(virtualList("messages", 10000, [&](std::size_t i) {
                          ++built;
                          return item(label("Message " + std::to_string(i))).key("m" + std::to_string(i));
                        }).onRange([&](std::size_t first, std::size_t last) { ranges.emplace_back(first, last); })));
  });
  auto list = driver.byKey("messages");
  driver.scroll(list, 5000, 5008);
  ASSERT_EQ(list.prop("start"), "4990");
  // Rows 4990 up to 5018 are built: 5008 plus the overscan of 10.
  ASSERT_EQ(list.childKeys().back(), "m5017");

  // Each small move still reaches the screen, but the page gets the same rows.
  for (const auto& [first, last] : std::vector<std::pair<std::size_t, std::size_t>>{{4995, 5003}, {5002, 5010}, {4993, 5001}}) {
    driver.scroll(list, first, last);
    EXPECT_EQ(ranges.back(), std::make_pair(first, last));
    EXPECT_EQ(list.prop("start"), "4990") << first;
    EXPECT_EQ(list.childKeys().back(), "m5017") << first;
  }
  // Closer than the margin to an edge of the rows built: new rows around the view.
  driver.scroll(list, 5008, 5016);
  // 5016 is only 2 rows from 5018, under the margin, so the rows are rebuilt as 4998 up to 5026,
  // last key m5025.
  EXPECT_EQ(list.prop("start"), "4998");
  EXPECT_EQ(list.childKeys().back(), "m5025");
  driver.scroll(list, 4990, 4998);
  // 4990 lies before the built start 4998, so the rows move back to start at 4980.
  EXPECT_EQ(list.prop("start"), "4980");
}

TEST(Root, ThemeReachesThePageAsAPropertyOfTheApp) {
  TestDriver driver;
  driver.show([] { return page(); });
  // The theme is a property of the app node, the page's root, and starts as "auto".
  EXPECT_EQ(driver.app().prop("theme"), "auto");
  driver.root().setTheme("dark");
  driver.runUntilIdle();
  EXPECT_EQ(driver.app().prop("theme"), "dark");
}

}  // namespace
}  // namespace ui
