// The QR scanner's camera in the real window under Xvfb. The machine has no camera: the web view
// is allowed to ask for one, finds none, and the scanner screen says so in its alert and in the
// camera's place, from where Escape leads away. With TESSARY_SCREENSHOTS set to a folder, the
// screen without its camera is saved there as a PNG.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/e2e/chat_window_test.hpp"
#include "tests/e2e/signed_in_window.hpp"
#include "tests/e2e/xvfb_display.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/hands.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::waitUntil;

constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;
constexpr const char* kNoCameraAlert = "[NotFoundError]: no camera on this device";
constexpr const char* kTrackPath = "/api-general/account/v1/track/";
// A place in the screen's (light) header, clear of its title.
constexpr e2e::Point kHeader{300, 28};

class ScanQrWindow : public e2e::ChatWindowTest {
 protected:
  ScanQrWindow() : ChatWindowTest("scan-qr") {}
};

TEST_F(ScanQrWindow, WithoutACameraTheScannerScreenSaysSoInItsAlertAndInTheCamerasPlace) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  auto command = e2e::windowCommand(service_, scratch_ / "profile", "/scan-qr");
  command.insert(command.end(), {"--exit-when-shown", kNoCameraAlert});
  auto run = e2e::runWithDisplay(command, display_.name(), 90);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The window printed the page's text once the message was there: the alert's header with it.
  EXPECT_NE(run.output.find("There was an error"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("ScanQR"), std::string::npos) << "the scanner screen is behind the alert\n" << run.output;
  // Behind it, where the camera would be, the reason and the way back.
  EXPECT_NE(run.output.find("No camera found"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Go back"), std::string::npos) << run.output;
}

// Opened as the only screen, the scanner's way back leads to the chats, whose lists the window
// then asks the double for.
TEST_F(ScanQrWindow, WithoutACameraEscapeClosesTheAlertAndThenLeavesTheScreen) {
  e2e::signInProfile(service_, identity_, scratch_ / "profile", "alice");
  e2e::WindowProcess window(e2e::windowCommand(service_, scratch_ / "profile", "/scan-qr"), display_.name(),
                            scratch_ / "window.log");
  e2e::Hands hands(display_.name(), kWindowWidth, kWindowHeight);
  ASSERT_TRUE(hands.ready());
  ASSERT_TRUE(waitUntil([&] { return hands.findWindow(); }, 60s)) << windowLog();
  const auto chatLists = [&] {
    for (const auto& entry : service_.requestLog())
      if (entry.path.starts_with("/api-general/chats/")) return true;
    return false;
  };
  // The light header is shaded while the alert is up.
  const auto shaded = [&] {
    const auto colour = hands.colourAt(kHeader);
    return ((colour >> 16 & 0xff) + (colour >> 8 & 0xff) + (colour & 0xff)) / 3 < 200;
  };
  ASSERT_TRUE(waitUntil([&] { return !e2e::requestsTo(service_, "POST", kTrackPath).empty(); }, 60s)) << windowLog();
  ASSERT_TRUE(waitUntil(shaded, 30s)) << "no alert came\n" << windowLog();
  hands.pressEscape();
  ASSERT_TRUE(waitUntil([&] { return !shaded(); }, 10s)) << "Escape left the alert open";
  std::this_thread::sleep_for(500ms);
  if (!shots_.empty()) hands.snapshot(shots_ / "scan-qr-no-camera.png");
  EXPECT_FALSE(chatLists()) << "the first Escape is the alert's";
  hands.pressEscape();
  EXPECT_TRUE(waitUntil(chatLists, 20s)) << "Escape did not leave the scanner\n" << windowLog();
}

}  // namespace
