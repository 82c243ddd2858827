// Signing in through the real window under Xvfb: the pointer and keyboard of a private X server type
// a demo user's e-mail and the code the service double "sent", then open the side menu and sign out.
// With TESSARY_SCREENSHOTS set to a folder, the screens passed on the way are saved there as PNGs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "devservice/identity.hpp"
#include "devservice/service.hpp"
#include "tests/build_paths.hpp"
#include "tests/e2e/xvfb_display.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xutil.h>

#include "tests/e2e/hands.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::WindowProcess;
using e2e::waitUntil;

constexpr const char* kEmail = "alice@demo.tessary.test";
constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;

// Places on the 415 x 900 window, as the kit lays the screens out.
using e2e::Point;
constexpr Point kScanQrToLogin{207, 366};
constexpr Point kAboveTheSheet{207, 100};
constexpr Point kContactField{207, 261};
constexpr Point kSendCode{207, 322};
constexpr Point kCodeField{207, 261};
constexpr Point kLogIn{207, 322};
constexpr Point kMenuTab{35, 872};
constexpr Point kLogoutItem{100, 860};
constexpr Point kLogMeOut{207, 366};

// The QR code the window shows now, as a phone's scanner would read it off the screen.
std::string readQr(const e2e::Hands& hands) {
  XImage* image = hands.grab();
  if (!image) return {};
  ZXing::ImageView view(reinterpret_cast<const std::uint8_t*>(image->data), kWindowWidth, kWindowHeight,
                        ZXing::ImageFormat::BGRX, image->bytes_per_line);
  auto result = ZXing::ReadBarcode(view);
  XDestroyImage(image);
  return result.isValid() ? result.text() : std::string("(no code)");
}

// A click, then the moment a field takes to get the focus: keys typed sooner would be lost.
void tap(e2e::Hands& hands, e2e::Point at) {
  hands.click(at);
  std::this_thread::sleep_for(1000ms);
}

std::size_t requestsTo(const devservice::DevService& service, const std::string& method, const std::string& path,
                       bool signedIn = false) {
  std::size_t count = 0;
  for (const auto& entry : service.requestLog()) {
    if (entry.method != method || entry.path.substr(0, entry.path.find('?')) != path) continue;
    if (signedIn && entry.header("Authorization").empty()) continue;
    ++count;
  }
  return count;
}

class SignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("tessary-sign-in-" + std::to_string(::getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    service_.start();
    if (const char* folder = std::getenv("TESSARY_SCREENSHOTS")) shots_ = folder;
  }
  void TearDown() override {
    service_.stop();
    fs::remove_all(scratch_);
  }

  std::string windowLog() const {
    std::ifstream in(scratch_ / "window.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Every request the double received, for failure messages.
  std::string trail() const {
    std::string out;
    for (const auto& entry : service_.requestLog()) out += "\n" + entry.method + " " + entry.path + " " + entry.body;
    return out;
  }

  // Waits for the page to draw what the core last sent, then keeps a picture when asked to.
  void settle(e2e::Hands& hands, const char* shot) {
    std::this_thread::sleep_for(1500ms);
    if (!shots_.empty()) hands.snapshot(shots_ / (std::string(shot) + ".png"));
  }

  e2e::XvfbDisplay display_;
  devservice::DevService service_;
  devservice::Identity identity_{service_};
  fs::path scratch_;
  fs::path shots_;
};

TEST_F(SignIn, ADemoUserSignsInWithTheCodeFromTheInboxOpensTheMenuAndSignsOut) {
  WindowProcess window({build_paths::kTessaryBinary, "--service", service_.apiHosts().front(), "--ca-file",
                        service_.caFile().string(), "--profile-dir", (scratch_ / "profile").string()},
                       display_.name(), scratch_ / "window.log");
  e2e::Hands hands(display_.name(), kWindowWidth, kWindowHeight);
  ASSERT_TRUE(hands.ready());
  ASSERT_TRUE(waitUntil([&] { return hands.findWindow(); })) << windowLog();
  // The sign-in screen listens for QR codes as soon as it is shown.
  ASSERT_TRUE(waitUntil([&] { return service_.channelSockets("qr-login") == 1; })) << windowLog();
  settle(hands, "login");

  // The QR panel draws what the channel sends; a tap above the sheet closes it.
  tap(hands, kScanQrToLogin);
  ASSERT_EQ(service_.push("qr-login", "tessary-qr-login-demo-token"), 1u);
  settle(hands, "qr-panel");
  EXPECT_EQ(readQr(hands), "tessary-qr-login-demo-token");
  tap(hands, kAboveTheSheet);
  settle(hands, "qr-panel-closed");

  tap(hands, kContactField);
  hands.type(kEmail);
  settle(hands, "login-typed");
  tap(hands, kSendCode);
  ASSERT_TRUE(waitUntil([&] { return identity_.lastCodeFor(kEmail).has_value(); })) << windowLog();
  settle(hands, "login-code");

  tap(hands, kCodeField);
  hands.type(*identity_.lastCodeFor(kEmail));
  settle(hands, "login-code-typed");
  tap(hands, kLogIn);
  // Signed in: the profile is loaded, and the timeline's session check and location report carry
  // the new token.
  ASSERT_TRUE(waitUntil([&] {
    return requestsTo(service_, "GET", "/api-general/account/v1/info/", true) == 1 &&
           requestsTo(service_, "GET", "/api-general/auth/v1/token/validate/", true) >= 1;
  })) << windowLog() << trail();
  EXPECT_EQ(requestsTo(service_, "POST", "/api-general/auth/v1/login-email/confirm/"), 1u);
  EXPECT_TRUE(waitUntil([&] { return service_.channelSockets("qr-login") == 0; })) << "the sign-in screen is gone";
  settle(hands, "timeline");

  tap(hands, kMenuTab);
  settle(hands, "side-menu");
  tap(hands, kLogoutItem);
  settle(hands, "logout");
  tap(hands, kLogMeOut);
  ASSERT_TRUE(waitUntil([&] { return requestsTo(service_, "DELETE", "/api-general/auth/v1/logout/", true) == 1; }))
      << windowLog() << trail();
  // The page starts over at the sign-in screen, which opens its QR channel again.
  EXPECT_TRUE(waitUntil([&] { return service_.channelSockets("qr-login") == 1; })) << windowLog() << trail();
  settle(hands, "signed-out");
  EXPECT_TRUE(window.running()) << windowLog();
}

}  // namespace
