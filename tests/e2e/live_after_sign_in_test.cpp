// A new user's first minutes in the real window under Xvfb: a fresh profile signs in with the code
// the service double "sent", opens the chats, and a message Bob writes meanwhile raises the unread
// badge on the chat's row and on the Chats tab without the user doing anything.
// With TESSARY_SCREENSHOTS set to a folder, the screens passed on the way are saved there as PNGs.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <string>

#include "devservice/messaging/messaging.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/chat_window_test.hpp"

#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;
using e2e::byKey;
using e2e::waitUntil;

constexpr const char* kEmail = "alice@demo.tessary.test";
constexpr const char* kCounters = "/api-general/counters/v1/get/all/";
constexpr const char* kPrivateChats = "/api-general/chats/v1/private/";
const e2e::Find kChatsTab = byKey("bottom-menu/chats");

// How many pixels of a part of the window have the badges' danger red.
int redPixels(const e2e::Hands& hands, const e2e::Box& box) {
  int counted = 0;
  XImage* image = hands.grab();
  if (!image) return counted;
  for (int y = std::max(box.y, 0); y < std::min(box.bottom(), e2e::kWindowHeight); ++y) {
    for (int x = std::max(box.x, 0); x < std::min(box.right(), e2e::kWindowWidth); ++x) {
      const auto pixel = XGetPixel(image, x, y);
      const auto red = (pixel >> 16) & 0xff;
      const auto green = (pixel >> 8) & 0xff;
      const auto blue = pixel & 0xff;
      if (red >= 150 && green <= 80 && blue <= 80) ++counted;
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
};

TEST_F(LiveAfterSignIn, AFreshProfileSignsInAndSeesTheBadgeOfBobsNewMessage) {
  devservice::ChatSeed seed;
  seed.name = "With bob";
  seed.others = {"bob"};
  seed.read = true;
  seed.messages = {{.author = "bob", .text = "welcome aboard"}};
  const auto chat = messaging_.seedPersonalChat("alice", seed);
  const auto row = byKey("chat-" + std::to_string(chat));

  ASSERT_TRUE(open("/chats")) << why();
  // The sign-in screen is up once it listens for QR codes.
  ASSERT_TRUE(waitUntil([&] { return service_.channelSockets("qr-login") == 1; }, 60s)) << why();
  ASSERT_TRUE(window().waitStill(byKey("contact"))) << why();
  shot("fresh-profile-login");
  EXPECT_EQ(service_.channelSockets("counters"), 0u);
  EXPECT_EQ(service_.channelSockets("call-intent"), 0u);

  ASSERT_NO_FATAL_FAILURE(signInThroughTheWindow(kEmail, "fresh-profile"));
  ASSERT_TRUE(waitUntil([&] {
    return signedInRequestsTo("GET", kCounters) >= 1 && service_.channelSockets("counters") == 1 &&
           service_.channelSockets("call-intent") == 1;
  })) << why() << requestTrail();
  ASSERT_TRUE(window().waitStill(kChatsTab)) << why();
  shot("fresh-profile-signed-in");

  ASSERT_TRUE(window().click(kChatsTab)) << why();
  ASSERT_TRUE(waitUntil([&] { return signedInRequestsTo("GET", kPrivateChats) >= 1; })) << why() << requestTrail();
  ASSERT_TRUE(window().waitStill(row)) << why();
  shot("fresh-profile-chats");
  const auto redOf = [&](const e2e::Find& what) { return redPixels(window().hands(), window().page().ask(what).box); };
  ASSERT_LT(redOf(row), kBadgePixels) << "a badge on the row before Bob wrote";
  ASSERT_LT(redOf(kChatsTab), kBadgePixels) << "a badge on the tab before Bob wrote";

  // Notes reach the counters channel once it has authenticated as alice.
  ASSERT_TRUE(waitUntil([&] { return service_.pushTo("counters", "alice", "Authentication successful.") == 1; }));
  messaging_.postMessage(chat, "bob", boost::json::object{{"text", "are you there?"}});
  int onRow = 0;
  int onTab = 0;
  const bool drawn = waitUntil(
      [&] {
        onRow = redOf(row);
        onTab = redOf(kChatsTab);
        return onRow >= kBadgePixels && onTab >= kBadgePixels;
      },
      20s, 250ms);
  shot("fresh-profile-badge");
  EXPECT_TRUE(drawn) << "red pixels: " << onRow << " on the row, " << onTab << " on the tab\n" << why() << requestTrail();
  EXPECT_TRUE(window().running()) << why();
}

}  // namespace
