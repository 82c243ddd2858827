// Signing in through the real window under Xvfb: the pointer and keyboard of a private X server type
// a demo user's e-mail and the code the service double "sent", then open the side menu and sign out.
// With TESSARY_SCREENSHOTS set to a folder, the screens passed on the way are saved there as PNGs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "devservice/identity.hpp"
#include "devservice/service.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/chat_window_test.hpp"

#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;
using e2e::byKey;
using e2e::waitUntil;

constexpr const char* kEmail = "alice@demo.tessary.test";
constexpr const char* kQrToken = "tessary-qr-login-demo-token";
const e2e::Find kQrPanel = byKey("qr-panel");
const e2e::Find kMenuTab = byKey("bottom-menu/menu");
const e2e::Find kSideMenu = byKey("side-menu");
const e2e::Find kLogoutEntry = byKey("side-menu/logout");
const e2e::Find kLogMeOut = byKey("log-me-out");

// The QR code the window shows now, as a phone's scanner would read it off the screen.
std::string readQr(const e2e::Hands& hands) {
  XImage* image = hands.grab();
  if (!image) return {};
  ZXing::ImageView view(reinterpret_cast<const std::uint8_t*>(image->data), e2e::kWindowWidth, e2e::kWindowHeight,
                        ZXing::ImageFormat::BGRX, image->bytes_per_line);
  auto result = ZXing::ReadBarcode(view);
  XDestroyImage(image);
  return result.isValid() ? result.text() : std::string("(no code)");
}

std::size_t requestsTo(const devservice::DevService& service, const std::string& method, const std::string& path) {
  return e2e::requestsTo(service, method, path).size();
}

class SignIn : public e2e::ChatWindowTest {
 protected:
  SignIn() : ChatWindowTest("sign-in") {}
};

TEST_F(SignIn, ADemoUserSignsInWithTheCodeFromTheInboxOpensTheMenuAndSignsOut) {
  ASSERT_TRUE(open("/")) << why();
  // The sign-in screen listens for QR codes as soon as it is shown.
  ASSERT_TRUE(waitUntil([&] { return service_.channelSockets("qr-login") == 1; })) << why();
  ASSERT_TRUE(window().waitStill(byKey("contact"))) << why();
  shot("login");

  // The QR panel draws what the channel sends; a click above its sheet closes it.
  ASSERT_TRUE(window().click(byKey("scan-qr-login"))) << why();
  ASSERT_TRUE(window().waitStill(byKey("qr-waiting"))) << "the QR panel did not open\n" << why();
  ASSERT_EQ(service_.push("qr-login", kQrToken), 1u);
  ASSERT_TRUE(window().waitStill(byKey("qr-panel/qr-code"))) << why();
  std::string read;
  EXPECT_TRUE(waitUntil([&] { return (read = readQr(window().hands())) == kQrToken; }, 10s)) << "read: " << read;
  shot("qr-panel");
  const auto sheet = window().page().ask(kQrPanel);
  ASSERT_GT(sheet.box.y, 20) << "no room above the sheet: " << window().page().last();
  window().hands().click({e2e::kWindowWidth / 2, sheet.box.y / 2});
  ASSERT_TRUE(window().waitHidden(kQrPanel)) << "the click above the sheet left it open\n" << why();
  ASSERT_TRUE(window().waitStill(byKey("contact"))) << why();
  shot("qr-panel-closed");

  ASSERT_NO_FATAL_FAILURE(signInThroughTheWindow(kEmail, "login"));
  // Signed in: the profile is loaded, and the timeline's session check and location report carry
  // the new token.
  ASSERT_TRUE(waitUntil([&] {
    return signedInRequestsTo("GET", "/api-general/account/v1/info/") == 1 &&
           signedInRequestsTo("GET", "/api-general/auth/v1/token/validate/") >= 1;
  })) << why() << requestTrail();
  EXPECT_EQ(requestsTo(service_, "POST", "/api-general/auth/v1/login-email/confirm/"), 1u);
  EXPECT_TRUE(waitUntil([&] { return service_.channelSockets("qr-login") == 0; })) << "the sign-in screen is gone";
  ASSERT_TRUE(window().waitStill(kMenuTab)) << why();
  shot("timeline");

  ASSERT_TRUE(window().click(kMenuTab)) << why();
  ASSERT_TRUE(window().wheelUntilVisible(kLogoutEntry, kSideMenu)) << why();
  ASSERT_TRUE(window().waitStill(kLogoutEntry)) << why();
  shot("side-menu");
  ASSERT_TRUE(window().click(kLogoutEntry)) << why();
  ASSERT_TRUE(window().waitStill(kLogMeOut)) << why();
  shot("logout");
  ASSERT_TRUE(window().click(kLogMeOut)) << why();
  ASSERT_TRUE(waitUntil([&] { return signedInRequestsTo("DELETE", "/api-general/auth/v1/logout/") == 1; }))
      << why() << requestTrail();
  // The page starts over at the sign-in screen, which opens its QR channel again.
  EXPECT_TRUE(waitUntil([&] { return service_.channelSockets("qr-login") == 1; })) << why() << requestTrail();
  EXPECT_TRUE(window().waitStill(byKey("contact"))) << why();
  shot("signed-out");
  EXPECT_TRUE(window().running()) << why();
}

}  // namespace
