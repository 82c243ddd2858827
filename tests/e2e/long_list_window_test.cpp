// A long conversation in the real window under Xvfb, signed in on the service double: what a
// reader sees must never move by itself. The first unread row opens in view and stays there; a
// picture arriving above the view moves nothing in it; a live message keeps a view at the bottom at
// the bottom and leaves a view scrolled up where it is.
#include <cairo.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <thread>

#include "devservice/files/file_store.hpp"
#include "devservice/messaging/messaging.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/chat_window_test.hpp"

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using e2e::byKey;
using e2e::byText;
using e2e::kWindowWidth;
using e2e::Pixels;
using e2e::waitUntil;

constexpr int kMessages = 1000;
constexpr int kLastRead = 900;  // the first unread message is the 901st
constexpr int kPictureMessage = 897;
constexpr const char* kLive = "A message that arrives while the chat is open";

std::string chatRoute(std::int64_t chat) { return "/chats/chat/" + std::to_string(chat); }
std::string rowKey(int id) { return "messages/message-" + std::to_string(id); }

// A small grey picture, four times as wide as high: a box guessed before it arrives is not its shape.
std::string widePicture() {
  return e2e::pngPicture(64, 16, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
  });
}

class LongListWindow : public e2e::ChatWindowTest {
 protected:
  LongListWindow() : ChatWindowTest("long-list") {}

  // Alice and Bob's chat of kMessages messages of several lengths, every tenth two paragraphs long,
  // with a picture a few rows above the first unread one; Alice has read up to kLastRead (`read`:
  // all of it).
  std::int64_t seedLongChat(bool read, const std::string& pictureLink = {}) {
    devservice::ChatSeed seed;
    seed.name = "Long chat";
    seed.others = {"bob"};
    const auto start = static_cast<std::int64_t>(std::time(nullptr)) - kMessages * 60;
    for (int i = 1; i <= kMessages; ++i) {
      std::string text = "Message " + std::to_string(i);
      if (i % 10 == 0) text += ": a longer one that wraps over a few lines, as people write when they explain something at length";
      // What came after the last read message is Bob's: Alice's own would not count as unread.
      const bool own = i % 3 == 0 && i <= kLastRead;
      devservice::MessageSeed message{.author = own ? "alice" : "bob", .text = text, .time = start + i * 60};
      if (i == kPictureMessage && !pictureLink.empty()) {
        message.content = {{"text", text},
                           {"media", json::array{json::object{{"type", "image"}, {"url", pictureLink}}}}};
      }
      seed.messages.push_back(std::move(message));
    }
    seed.read = read;
    const auto chat = messaging_.seedPersonalChat("alice", seed);
    if (!read) messaging_.setMembership(chat, "alice", {.participant = true, .joined = true, .lastRead = kLastRead});
    return chat;
  }

  // The list's visible part as drawn now: the window's rows from the list's top to its bottom.
  Pixels listPixels(const e2e::Box& list) {
    const auto all = grabWindow();
    if (all.empty()) return all;
    return Pixels(all.begin() + list.y * kWindowWidth, all.begin() + list.bottom() * kWindowWidth);
  }
};

// The first unread message is in view once the chat has opened, and the list around it does not
// move: two grabs half a second apart are the same.
TEST_F(LongListWindow, TheFirstUnreadRowOpensInViewAndStaysStill) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto chat = seedLongChat(false);
  ASSERT_TRUE(open(chatRoute(chat))) << why();
  const auto unread = window().waitStill(byKey(rowKey(kLastRead + 1)));
  ASSERT_TRUE(unread && unread->visible) << "the first unread row is not in view\n" << why();
  const auto list = window().page().ask(byKey("chat/content"));
  ASSERT_TRUE(list.visible) << why();
  EXPECT_GE(unread->box.y, list.box.y - 1) << "the row's top is cut off";
  const auto first = listPixels(list.box);
  std::this_thread::sleep_for(500ms);
  const auto second = listPixels(list.box);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == second) << "the list moved by itself after the open";
  const auto again = window().page().ask(byKey(rowKey(kLastRead + 1)));
  EXPECT_EQ(again.box.y, unread->box.y);
  shot("long-chat-unread");
}

// A picture above the view that arrives late, after the reader has scrolled himself (so nothing
// holds the row the open brought into view), moves nothing he sees.
TEST_F(LongListWindow, APictureArrivingAboveTheViewMovesNothingInIt) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto link = files_.seedFile("bob", "late.png", widePicture());
  service_.delayPath("/files/" + link.substr(link.find_last_of('/') + 1), 3000ms);
  const auto chat = seedLongChat(false, link);
  ASSERT_TRUE(open(chatRoute(chat))) << why();
  ASSERT_TRUE(window().waitStill(byKey(rowKey(kLastRead + 1)))) << why();
  const auto list = window().page().ask(byKey("chat/content"));
  // A notch down: the reader's own scroll lets go of the row the open placed.
  window().hands().wheel(list.box.centre(), 1);
  const auto watched = window().waitStill(byKey(rowKey(kLastRead + 3)));
  ASSERT_TRUE(watched && watched->visible) << why();
  const auto picture = window().page().ask(byKey(rowKey(kPictureMessage)));
  ASSERT_TRUE(picture.there) << "the picture's row is not in the page above the view\n" << why();
  EXPECT_LT(picture.box.bottom(), list.box.y + 1) << "the picture's row is not above the view";
  ASSERT_TRUE(waitUntil([&] { return window().page().ask(byKey(rowKey(kPictureMessage) + "/media-0")).there; }, 10s, 100ms));
  // The picture comes three seconds after it was asked for; then the page has drawn it.
  std::this_thread::sleep_for(4s);
  const auto after = window().page().ask(byKey(rowKey(kLastRead + 3)));
  EXPECT_EQ(after.box.y, watched->box.y) << "the rows in view moved when the picture arrived";
}

// With the view at the bottom, a message that arrives is shown at the bottom; with the view
// scrolled up, nothing moves and the way down is offered.
TEST_F(LongListWindow, ALiveMessageKeepsTheBottomInViewButLeavesAViewScrolledUpAlone) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto chat = seedLongChat(true);
  ASSERT_TRUE(open(chatRoute(chat))) << why();
  const auto last = window().waitStill(byKey(rowKey(kMessages)));
  ASSERT_TRUE(last && last->visible) << why();
  const auto list = window().page().ask(byKey("chat/content"));

  messaging_.postMessage(chat, "bob", json::object{{"text", kLive}});
  const auto arrived = window().waitStill(byText(kLive));
  ASSERT_TRUE(arrived && arrived->visible) << "the new message is not in view\n" << why();
  EXPECT_LE(arrived->box.bottom(), list.box.bottom() + 1);
  EXPECT_GT(arrived->box.bottom(), list.box.bottom() - 60) << "the view is not at its bottom";
  shot("long-chat-live-at-bottom");

  ASSERT_TRUE(window().wheelUntilVisible(byKey(rowKey(kMessages - 12)), byKey("chat/content"), -2)) << why();
  const auto watched = window().waitStill(byKey(rowKey(kMessages - 12)));
  ASSERT_TRUE(watched && watched->visible) << why();
  messaging_.postMessage(chat, "bob", json::object{{"text", "And another one"}});
  // Built only when near the view: the message is not on the page until the reader goes down.
  std::this_thread::sleep_for(2s);
  const auto after = window().page().ask(byKey(rowKey(kMessages - 12)));
  EXPECT_TRUE(after.visible);
  EXPECT_EQ(after.box.y, watched->box.y) << "the view scrolled up moved when a message arrived";
  ASSERT_TRUE(window().click(byKey("down"))) << "no way down is offered\n" << why();
  const auto another = window().waitStill(byText("And another one"));
  EXPECT_TRUE(another && another->visible) << "the way down does not lead to the new message\n" << why();
}

// A row dragged sideways uncovers its option and stays open; choosing the option acts on that
// message and slides the row back. A short drag springs back and opens nothing.
TEST_F(LongListWindow, ARowDraggedAsideOffersItsOptionAndChoosingItActs) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto chat = seedLongChat(true);
  ASSERT_TRUE(open(chatRoute(chat))) << why();
  const auto bobs = window().waitStill(byKey(rowKey(kMessages - 1)));
  ASSERT_TRUE(bobs && bobs->visible) << why();
  const e2e::Point start{bobs->box.x + 60, bobs->box.centre().y};

  window().hands().drag(start, {start.x + 30, start.y});
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(window().page().ask(byKey(rowKey(kMessages - 1) + "/options-start/Quote")).visible)
      << "a short drag left the option uncovered";

  window().hands().drag(start, {start.x + 160, start.y});
  const auto option = window().waitStill(byKey(rowKey(kMessages - 1) + "/options-start/Quote"));
  ASSERT_TRUE(option && option->visible) << "the drag uncovered no option\n" << why();
  EXPECT_TRUE(window().page().ask(byKey("quote-preview")).there == false) << "the drag itself chose the option";
  shot("long-chat-row-dragged");
  ASSERT_TRUE(window().click(byKey(rowKey(kMessages - 1) + "/options-start/Quote"))) << why();
  const auto preview = window().waitStill(byKey("quote-preview"));
  ASSERT_TRUE(preview && preview->visible) << "choosing the option quoted nothing\n" << why();
  EXPECT_TRUE(window().waitHidden(byKey(rowKey(kMessages - 1) + "/options-start/Quote")))
      << "the row did not slide back";
}

}  // namespace
