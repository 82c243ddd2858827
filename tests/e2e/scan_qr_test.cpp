// The QR scanner's camera in the real window under Xvfb. The machine has no camera: the web view
// is allowed to ask for one, finds none, and the scanner screen says so in its alert and in the
// camera's place, from where Escape leads away. With TESSARY_SCREENSHOTS set to a folder, the
// screen without its camera is saved there as a PNG.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/chat_window_test.hpp"

namespace {

using namespace std::chrono_literals;
using e2e::byKey;
using e2e::byText;
using e2e::waitUntil;

constexpr const char* kNoCameraAlert = "[NotFoundError]: no camera on this device";
const e2e::Find kAlertHeader = byText("There was an error");
const e2e::Find kTitle = byText("ScanQR");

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
  ASSERT_TRUE(open("/scan-qr")) << why();
  const auto chatLists = [&] {
    for (const auto& entry : service_.requestLog())
      if (entry.path.starts_with("/api-general/chats/")) return true;
    return false;
  };
  ASSERT_TRUE(window().waitStill(kAlertHeader)) << "no alert came\n" << why();
  // A place in the screen's (light) header clear of its title, shaded while the alert is up: the
  // title is there, under the alert's shade.
  const auto title = window().page().ask(kTitle);
  ASSERT_TRUE(title.there && !title.visible) << window().page().last();
  const e2e::Point header{(title.box.right() + e2e::kWindowWidth) / 2, title.box.centre().y};
  const auto shaded = [&] {
    const auto colour = window().hands().colourAt(header);
    return ((colour >> 16 & 0xff) + (colour >> 8 & 0xff) + (colour & 0xff)) / 3 < 200;
  };
  EXPECT_TRUE(shaded()) << "the header is not shaded under the alert";
  window().hands().pressEscape();
  ASSERT_TRUE(window().waitHidden(kAlertHeader, 10s)) << "Escape left the alert open\n" << why();
  ASSERT_TRUE(window().waitStill(byKey("go-back"))) << "no way back in the camera's place\n" << why();
  EXPECT_TRUE(window().page().ask(kTitle).visible) << window().page().last();
  EXPECT_FALSE(shaded()) << "the shade stayed after the alert";
  shot("scan-qr-no-camera");
  EXPECT_FALSE(chatLists()) << "the first Escape is the alert's";
  window().hands().pressEscape();
  EXPECT_TRUE(waitUntil(chatLists, 20s)) << "Escape did not leave the scanner\n" << why();
}

}  // namespace
