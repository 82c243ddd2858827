// Screens this version does not have, in the real window under Xvfb, signed in on the service
// double: the phone button in a conversation's header leads to the call's page, which says it is
// not available yet, and its back button, or Escape, returns to the conversation. The page is
// drawn in the light and the dark palette; with TESSARY_SCREENSHOTS set to a folder, the pages
// passed on the way are saved there as PNGs.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <string>

#include "devservice/messaging/messaging.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/chat_window_test.hpp"

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using e2e::byKey;
using e2e::byText;
using e2e::waitUntil;
using e2e::WindowProcess;

constexpr const char* kNotAvailableYet = "This is not available in this version yet.";
constexpr const char* kTrackPath = "/api-general/account/v1/track/";
const e2e::Find kPhone = byKey("phone");
const e2e::Find kBack = byKey("back");
const e2e::Find kNotice = byText(kNotAvailableYet);

class UnavailableWindow : public e2e::ChatWindowTest {
 protected:
  UnavailableWindow() : ChatWindowTest("unavailable") {}

  // Alice and Bob's own chat: not public and with two members, so its header offers a call.
  std::int64_t seedChat() {
    devservice::ChatSeed seed;
    seed.name = "Bob";
    seed.others = {"bob"};
    seed.messages = {{.author = "bob", .text = "Call me when you can"}};
    seed.read = true;
    return messaging_.seedPersonalChat("alice", seed);
  }

  // The places the window has reported being at, in order: the route guard reports every screen
  // change ("chat 12" for a conversation, "all" for a screen that is not about one item).
  std::vector<std::string> visits() const {
    std::vector<std::string> out;
    for (const auto& entry : e2e::requestsTo(service_, "POST", kTrackPath)) {
      const auto body = json::parse(entry.body).as_object();
      std::string visit(body.at("type").as_string());
      if (const auto* id = body.if_contains("type_id")) visit += " " + json::serialize(*id);
      out.push_back(std::move(visit));
    }
    return out;
  }

  // Waits for the next screen change and answers where it went.
  std::string nextVisit(std::size_t seen) const {
    if (!waitUntil([&] { return visits().size() > seen; }, 20s)) return "(none)";
    return visits()[seen];
  }

  // Waits until `shown` stands still on the page, then keeps a picture when asked to.
  void whenShown(const e2e::Find& shown, const std::string& shotName) {
    ASSERT_TRUE(window().waitStill(shown)) << why();
    shot(shotName);
  }
};

TEST_F(UnavailableWindow, ThePhoneButtonLeadsToTheCallPageWhoseBackButtonAndEscapeReturnToTheChat) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto chat = seedChat();
  const auto inChat = "chat " + std::to_string(chat);
  ASSERT_TRUE(open("/chats/chat/" + std::to_string(chat))) << why();
  ASSERT_EQ(nextVisit(0), inChat);
  ASSERT_NO_FATAL_FAILURE(whenShown(byText("Call me when you can"), "unavailable-chat"));

  ASSERT_TRUE(window().click(kPhone)) << why();
  EXPECT_EQ(nextVisit(1), "all") << "the phone button led nowhere\n" << why();
  ASSERT_NO_FATAL_FAILURE(whenShown(kNotice, "unavailable-call"));
  ASSERT_TRUE(window().click(kBack)) << why();
  EXPECT_EQ(nextVisit(2), inChat) << "the call page's back button did not return\n" << why();
  ASSERT_NO_FATAL_FAILURE(whenShown(kPhone, "unavailable-back-in-chat"));

  ASSERT_TRUE(window().click(kPhone)) << why();
  EXPECT_EQ(nextVisit(3), "all") << why();
  ASSERT_NO_FATAL_FAILURE(whenShown(kNotice, "unavailable-call-again"));
  window().hands().pressEscape();
  EXPECT_EQ(nextVisit(4), inChat) << "Escape did not leave the call page\n" << why();
}

// What the call page shows, read off the window's page: its title and the line.
TEST_F(UnavailableWindow, TheCallPageShowsItsTitleAndSaysItIsNotAvailable) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  WindowProcess window(windowCommand("/calls/call?to=bob", {.extra = {"--exit-when-shown", kNotAvailableYet}}),
                       display_.name(), scratch_ / "window.log");
  ASSERT_TRUE(waitUntil([&] { return !window.running(); }, 90s)) << windowLog();
  const auto log = windowLog();
  const auto shown = log.find("shown:");
  ASSERT_NE(shown, std::string::npos) << log;
  // The page's texts, one a line: the title stands alone on its own.
  EXPECT_NE(log.find("\nCall\n", shown), std::string::npos) << log;
  EXPECT_NE(log.find(kNotAvailableYet, shown), std::string::npos) << log;
}

// A main screen's page (with the bottom menu) in both palettes, kept as pictures: the dark one
// must be dark. A picture is taken once the line and the bottom menu stand still and two grabs in
// a row are the same: drawing has settled.
TEST_F(UnavailableWindow, ThePageIsPaintedInTheLightAndTheDarkPalette) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  for (const auto look : e2e::kLooks) {
    SCOPED_TRACE(look.name);
    ASSERT_TRUE(open("/wallet", {.dark = look.dark})) << why();
    ASSERT_TRUE(window().waitStill(kNotice)) << why();
    ASSERT_TRUE(window().waitStill(byKey("bottom-menu"))) << why();
    ASSERT_TRUE(settle([](const e2e::Pixels&) { return true; }, std::string("unavailable-") + look.name))
        << "the window kept changing";
    if (look.dark) EXPECT_LT(e2e::meanLuminance(pixels_), 90) << windowLog();
    else EXPECT_GT(e2e::meanLuminance(pixels_), 170);
  }
}

}  // namespace
