// Screens this version does not have, in the real window under Xvfb, signed in on the service
// double: the phone button in a conversation's header leads to the call's page, which says it is
// not available yet, and its back button, or Escape, returns to the conversation. The page is
// drawn in the light and the dark palette; with TESSARY_SCREENSHOTS set to a folder, the pages
// passed on the way are saved there as PNGs.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <filesystem>
#include <thread>

#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"
#include "tests/e2e/chat_window_test.hpp"
#include "tests/e2e/signed_in_window.hpp"
#include "tests/e2e/xvfb_display.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xutil.h>

#include "tests/e2e/hands.hpp"

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
using e2e::Point;
using e2e::waitUntil;
using e2e::WindowProcess;

constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;

// Places on the 415 x 900 window, as the headers are laid out now: the conversation's phone button
// is the first of the three at the end of its header; the back arrow starts every header.
constexpr Point kPhone{293, 28};
constexpr Point kBack{26, 28};

constexpr const char* kNotAvailableYet = "This is not available in this version yet.";
constexpr const char* kTrackPath = "/api-general/account/v1/track/";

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

  std::vector<std::string> windowCommand(const std::string& route, bool dark) const {
    std::vector<std::string> command{"env", dark ? "GTK_THEME=Adwaita:dark" : "GTK_THEME=Adwaita"};
    for (auto& part : e2e::windowCommand(service_, scratch_ / "profile", route)) command.push_back(std::move(part));
    return command;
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

  // Gives the page time to draw what the core last sent, then keeps a picture when asked to.
  void settle(e2e::Hands& hands, const std::string& shot) const {
    std::this_thread::sleep_for(1500ms);
    if (!shots_.empty()) hands.snapshot(shots_ / (shot + ".png"));
  }
};

TEST_F(UnavailableWindow, ThePhoneButtonLeadsToTheCallPageWhoseBackButtonAndEscapeReturnToTheChat) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  const auto chat = seedChat();
  const auto inChat = "chat " + std::to_string(chat);
  WindowProcess window(windowCommand("/chats/chat/" + std::to_string(chat), false), display_.name(),
                       scratch_ / "window.log");
  e2e::Hands hands(display_.name(), kWindowWidth, kWindowHeight);
  ASSERT_TRUE(hands.ready());
  ASSERT_TRUE(waitUntil([&] { return hands.findWindow(); }, 60s)) << windowLog();
  const auto participants = "/api-general/chats/v1/chat/" + std::to_string(chat) + "/participants/";
  ASSERT_TRUE(waitUntil([&] { return !e2e::requestsTo(service_, "GET", participants).empty(); }, 60s)) << windowLog();
  ASSERT_EQ(nextVisit(0), inChat);
  settle(hands, "unavailable-chat");

  hands.click(kPhone);
  EXPECT_EQ(nextVisit(1), "all") << "the phone button led nowhere\n" << windowLog();
  settle(hands, "unavailable-call");
  hands.click(kBack);
  EXPECT_EQ(nextVisit(2), inChat) << "the call page's back button did not return\n" << windowLog();
  settle(hands, "unavailable-back-in-chat");

  hands.click(kPhone);
  EXPECT_EQ(nextVisit(3), "all") << windowLog();
  settle(hands, "unavailable-call-again");
  hands.pressEscape();
  EXPECT_EQ(nextVisit(4), inChat) << "Escape did not leave the call page\n" << windowLog();
}

// What the call page shows, read off the window's page: its title and the line.
TEST_F(UnavailableWindow, TheCallPageShowsItsTitleAndSaysItIsNotAvailable) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  auto command = windowCommand("/calls/call?to=bob", false);
  command.insert(command.end(), {"--exit-when-shown", kNotAvailableYet});
  WindowProcess window(command, display_.name(), scratch_ / "window.log");
  ASSERT_TRUE(waitUntil([&] { return !window.running(); }, 90s)) << windowLog();
  const auto log = windowLog();
  const auto shown = log.find("shown:");
  ASSERT_NE(shown, std::string::npos) << log;
  // The page's texts, one a line: the title stands alone on its own.
  EXPECT_NE(log.find("\nCall\n", shown), std::string::npos) << log;
  EXPECT_NE(log.find(kNotAvailableYet, shown), std::string::npos) << log;
}

// A main screen's page (with the bottom menu) in both palettes, kept as pictures: the dark one
// must be dark. A picture is taken once two in a row are the same: drawing has settled.
TEST_F(UnavailableWindow, ThePageIsPaintedInTheLightAndTheDarkPalette) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  e2e::Hands hands(display_.name(), kWindowWidth, kWindowHeight);
  ASSERT_TRUE(hands.ready());
  struct Look {
    const char* name;
    bool dark;
  };
  for (const Look look : {Look{"unavailable-light", false}, Look{"unavailable-dark", true}}) {
    SCOPED_TRACE(look.name);
    WindowProcess window(windowCommand("/wallet", look.dark), display_.name(), scratch_ / "window.log");
    ASSERT_TRUE(waitUntil([&] { return hands.findWindow(); }, 60s)) << windowLog();
    ASSERT_TRUE(waitUntil([&] { return !e2e::requestsTo(service_, "POST", kTrackPath).empty(); }, 60s)) << windowLog();
    std::vector<std::uint32_t> previous;
    std::vector<std::uint32_t> pixels;
    const auto grab = [&] {
      XImage* image = hands.grab();
      if (!image) return false;
      previous = std::move(pixels);
      pixels.assign(reinterpret_cast<std::uint32_t*>(image->data),
                    reinterpret_cast<std::uint32_t*>(image->data) + kWindowWidth * kWindowHeight);
      XDestroyImage(image);
      return previous == pixels;
    };
    ASSERT_TRUE(waitUntil(grab, 30s, 400ms)) << "the window kept changing";
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(waitUntil(grab, 30s, 400ms)) << "the window kept changing";
    if (!shots_.empty()) hands.snapshot(shots_ / (std::string(look.name) + ".png"));
    double luminance = 0;
    for (auto pixel : pixels) {
      luminance += 0.2126 * ((pixel >> 16) & 0xff) + 0.7152 * ((pixel >> 8) & 0xff) + 0.0722 * (pixel & 0xff);
    }
    luminance /= static_cast<double>(pixels.size());
    if (look.dark) EXPECT_LT(luminance, 90) << windowLog();
    else EXPECT_GT(luminance, 170);
    service_.clearRequestLog();
  }
}

}  // namespace
