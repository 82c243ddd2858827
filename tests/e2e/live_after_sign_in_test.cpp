// A new user's first minutes in the real window under Xvfb: a fresh profile signs in with the code
// the service double "sent", opens the chats, and a message Bob writes meanwhile raises the unread
// badge on the chat's row and on the Chats tab without the user doing anything.
// With TESSARY_SCREENSHOTS set to a folder, the screens passed on the way are saved there as PNGs.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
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

using namespace std::chrono_literals;
using e2e::waitUntil;
using e2e::WindowProcess;

constexpr const char* kEmail = "alice@demo.tessary.test";
constexpr const char* kCounters = "/api-general/counters/v1/get/all/";
constexpr const char* kPrivateChats = "/api-general/chats/v1/private/";
constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;

// Places on the 415 x 900 window, as the kit lays the screens out.
using e2e::Point;
constexpr Point kContactField{207, 261};
constexpr Point kSendCode{207, 322};
constexpr Point kCodeField{207, 261};
constexpr Point kLogIn{207, 322};
// The fourth of the bottom menu's six tabs.
constexpr Point kChatsTab{242, 872};
// The bottom menu's top edge: the rows are drawn above it, the tabs below.
constexpr int kTabsTop = 844;

// How many pixels of a part of the window have the badges' danger red.
struct RedPixels {
  int rows = 0;
  int tabs = 0;
};

RedPixels redPixels(const e2e::Hands& hands) {
  RedPixels counted;
  XImage* image = hands.grab();
  if (!image) return counted;
  for (int y = 0; y < kWindowHeight; ++y) {
    for (int x = 0; x < kWindowWidth; ++x) {
      const auto pixel = XGetPixel(image, x, y);
      const auto red = (pixel >> 16) & 0xff;
      const auto green = (pixel >> 8) & 0xff;
      const auto blue = pixel & 0xff;
      if (red < 150 || green > 80 || blue > 80) continue;
      ++(y < kTabsTop ? counted.rows : counted.tabs);
    }
  }
  XDestroyImage(image);
  return counted;
}

// A badge is a small filled shape: a few dozen pixels at least, where a stray red pixel is none.
constexpr int kBadgePixels = 40;

class LiveAfterSignIn : public e2e::ChatWindowTest {
 protected:
  LiveAfterSignIn() : ChatWindowTest("live-after-sign-in") {}

  // A click, then the moment a field takes to get the focus: keys typed sooner would be lost.
  static void tap(e2e::Hands& hands, Point at) {
    hands.click(at);
    std::this_thread::sleep_for(1000ms);
  }

  // Gives the page time to draw what the core last sent, then keeps a picture when asked to.
  void settle(e2e::Hands& hands, const char* shot) {
    std::this_thread::sleep_for(1500ms);
    if (!shots_.empty()) hands.snapshot(shots_ / (std::string(shot) + ".png"));
  }

  std::size_t signedInRequests(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& entry : e2e::requestsTo(service_, "GET", path))
      if (!entry.header("Authorization").empty()) ++count;
    return count;
  }

  std::string trail() const {
    std::string out;
    for (const auto& entry : service_.requestLog()) out += "\n" + entry.method + " " + entry.path;
    return out;
  }
};

TEST_F(LiveAfterSignIn, AFreshProfileSignsInAndSeesTheBadgeOfBobsNewMessage) {
  devservice::ChatSeed seed;
  seed.name = "With bob";
  seed.others = {"bob"};
  seed.read = true;
  seed.messages = {{.author = "bob", .text = "welcome aboard"}};
  const auto chat = messaging_.seedPersonalChat("alice", seed);

  WindowProcess window(e2e::windowCommand(service_, scratch_ / "profile", "/chats"), display_.name(),
                       scratch_ / "window.log");
  e2e::Hands hands(display_.name(), kWindowWidth, kWindowHeight);
  ASSERT_TRUE(hands.ready());
  ASSERT_TRUE(waitUntil([&] { return hands.findWindow(); }, 60s)) << windowLog();
  // The sign-in screen is up once it listens for QR codes.
  ASSERT_TRUE(waitUntil([&] { return service_.channelSockets("qr-login") == 1; }, 60s)) << windowLog();
  settle(hands, "login");
  EXPECT_EQ(service_.channelSockets("counters"), 0u);
  EXPECT_EQ(service_.channelSockets("call-intent"), 0u);

  tap(hands, kContactField);
  hands.type(kEmail);
  settle(hands, "typed");
  tap(hands, kSendCode);
  ASSERT_TRUE(waitUntil([&] { return identity_.lastCodeFor(kEmail).has_value(); })) << windowLog();
  settle(hands, "code");
  tap(hands, kCodeField);
  hands.type(*identity_.lastCodeFor(kEmail));
  settle(hands, "code-typed");
  tap(hands, kLogIn);
  ASSERT_TRUE(waitUntil([&] {
    return signedInRequests(kCounters) >= 1 && service_.channelSockets("counters") == 1 &&
           service_.channelSockets("call-intent") == 1;
  })) << windowLog() << trail();
  settle(hands, "signed-in");

  tap(hands, kChatsTab);
  ASSERT_TRUE(waitUntil([&] { return signedInRequests(kPrivateChats) >= 1; })) << windowLog() << trail();
  settle(hands, "chats");
  const auto before = redPixels(hands);
  ASSERT_LT(before.rows, kBadgePixels) << "a badge before Bob wrote";
  ASSERT_LT(before.tabs, kBadgePixels) << "a badge before Bob wrote";

  // Notes reach the counters channel once it has authenticated as alice.
  ASSERT_TRUE(waitUntil([&] { return service_.pushTo("counters", "alice", "Authentication successful.") == 1; }));
  messaging_.postMessage(chat, "bob", boost::json::object{{"text", "are you there?"}});
  RedPixels after;
  const bool drawn = waitUntil(
      [&] {
        after = redPixels(hands);
        return after.rows >= kBadgePixels && after.tabs >= kBadgePixels;
      },
      20s, 250ms);
  settle(hands, "badge");
  EXPECT_TRUE(drawn) << "red pixels: " << after.rows << " over the rows, " << after.tabs << " on the tabs\n"
                     << windowLog() << trail();
  EXPECT_TRUE(window.running()) << windowLog();
}

}  // namespace
