// Signing in through the real window under Xvfb: the pointer and keyboard of a private X server type
// a demo user's e-mail and the code the service double "sent", then open the side menu and sign out.
// With TESSARY_SCREENSHOTS set to a folder, the screens passed on the way are saved there as PNGs.
#include <cairo.h>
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
#include "tests/e2e/xvfb_display.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/e2e/x_window.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::WindowProcess;
using e2e::waitUntil;

constexpr const char* kEmail = "alice@demo.tessary.test";
constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;

// Places on the 415 x 900 window, as the kit lays the screens out.
struct Point {
  int x;
  int y;
};
constexpr Point kScanQrToLogin{207, 418};
constexpr Point kAboveTheSheet{207, 100};
constexpr Point kContactField{207, 313};
constexpr Point kSendCode{207, 374};
constexpr Point kCodeField{207, 313};
constexpr Point kLogIn{207, 374};
constexpr Point kMenuTab{35, 872};
constexpr Point kLogoutItem{100, 860};
constexpr Point kLogMeOut{207, 366};

// The user's hands: the X server's test extension moves the pointer, clicks and types.
class Hands {
 public:
  explicit Hands(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~Hands() {
    if (display_) XCloseDisplay(display_);
  }
  bool ready() const { return display_ != nullptr; }

  // Finds the window by its size; answers whether it is shown.
  bool findWindow() {
    auto shown = e2e::findShownWindow(display_, kWindowWidth, kWindowHeight);
    window_ = shown.id;
    origin_ = {shown.rootX, shown.rootY};
    return window_ != 0;
  }

  void click(Point at) {
    XTestFakeMotionEvent(display_, -1, origin_.x + at.x, origin_.y + at.y, 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XFlush(display_);
    // A field takes the focus a moment after the click: keys typed sooner would be lost.
    std::this_thread::sleep_for(1000ms);
  }

  void type(const std::string& text) {
    for (char c : text) {
      KeySym symbol = static_cast<unsigned char>(c);
      KeyCode code = XKeysymToKeycode(display_, symbol);
      bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != symbol;
      KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
      if (shifted) XTestFakeKeyEvent(display_, shift, True, 0);
      XTestFakeKeyEvent(display_, code, True, 0);
      XTestFakeKeyEvent(display_, code, False, 0);
      if (shifted) XTestFakeKeyEvent(display_, shift, False, 0);
      XFlush(display_);
      std::this_thread::sleep_for(10ms);
    }
  }

  // The text of the QR code the window shows now, as a phone's scanner would read it off the screen.
  std::string readQr() {
    XImage* image = XGetImage(display_, window_, 0, 0, kWindowWidth, kWindowHeight, AllPlanes, ZPixmap);
    if (!image) return {};
    ZXing::ImageView view(reinterpret_cast<const std::uint8_t*>(image->data), kWindowWidth, kWindowHeight,
                          ZXing::ImageFormat::BGRX, image->bytes_per_line);
    auto result = ZXing::ReadBarcode(view);
    XDestroyImage(image);
    return result.isValid() ? result.text() : std::string("(no code)");
  }

  // A PNG of what the window shows now.
  bool snapshot(const fs::path& png) {
    XImage* image = XGetImage(display_, window_, 0, 0, kWindowWidth, kWindowHeight, AllPlanes, ZPixmap);
    if (!image) return false;
    auto* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image->data), CAIRO_FORMAT_RGB24,
                                                        kWindowWidth, kWindowHeight, image->bytes_per_line);
    bool written = cairo_surface_write_to_png(surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    return written;
  }

 private:
  Display* display_;
  Window window_ = 0;
  Point origin_{0, 0};
};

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
  void settle(Hands& hands, const char* shot) {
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
  WindowProcess window({TESSARY_BINARY, "--service", service_.apiHosts().front(), "--ca-file",
                        service_.caFile().string(), "--profile-dir", (scratch_ / "profile").string()},
                       display_.name(), scratch_ / "window.log");
  Hands hands(display_.name());
  ASSERT_TRUE(hands.ready());
  ASSERT_TRUE(waitUntil([&] { return hands.findWindow(); })) << windowLog();
  // The sign-in screen listens for QR codes as soon as it is shown.
  ASSERT_TRUE(waitUntil([&] { return service_.channelSockets("qr-login") == 1; })) << windowLog();
  settle(hands, "login");

  // The QR panel draws what the channel sends; a tap above the sheet closes it.
  hands.click(kScanQrToLogin);
  ASSERT_EQ(service_.push("qr-login", "tessary-qr-login-demo-token"), 1u);
  settle(hands, "qr-panel");
  EXPECT_EQ(hands.readQr(), "tessary-qr-login-demo-token");
  hands.click(kAboveTheSheet);
  settle(hands, "qr-panel-closed");

  hands.click(kContactField);
  hands.type(kEmail);
  settle(hands, "login-typed");
  hands.click(kSendCode);
  ASSERT_TRUE(waitUntil([&] { return identity_.lastCodeFor(kEmail).has_value(); })) << windowLog();
  settle(hands, "login-code");

  hands.click(kCodeField);
  hands.type(*identity_.lastCodeFor(kEmail));
  settle(hands, "login-code-typed");
  hands.click(kLogIn);
  // Signed in: the profile is loaded, and the timeline's session check and location report carry
  // the new token.
  ASSERT_TRUE(waitUntil([&] {
    return requestsTo(service_, "GET", "/api-general/account/v1/info/", true) == 1 &&
           requestsTo(service_, "GET", "/api-general/auth/v1/token/validate/", true) >= 1;
  })) << windowLog() << trail();
  EXPECT_EQ(requestsTo(service_, "POST", "/api-general/auth/v1/login-email/confirm/"), 1u);
  EXPECT_TRUE(waitUntil([&] { return service_.channelSockets("qr-login") == 0; })) << "the sign-in screen is gone";
  settle(hands, "timeline");

  hands.click(kMenuTab);
  settle(hands, "side-menu");
  hands.click(kLogoutItem);
  settle(hands, "logout");
  hands.click(kLogMeOut);
  ASSERT_TRUE(waitUntil([&] { return requestsTo(service_, "DELETE", "/api-general/auth/v1/logout/", true) == 1; }))
      << windowLog() << trail();
  // The page starts over at the sign-in screen, which opens its QR channel again.
  EXPECT_TRUE(waitUntil([&] { return service_.channelSockets("qr-login") == 1; })) << windowLog() << trail();
  settle(hands, "signed-out");
  EXPECT_TRUE(window.running()) << windowLog();
}

}  // namespace
