/*
 * Tests the QR screen by drawing QR codes into RGBA pictures in memory and feeding them straight
 * to onCameraFrame, then reading alerts, decoded texts and the camera node's props. The fixture
 * signs in and opens "/scan-qr" as the current screen. Further tests raise camera errors directly
 * or as widget reports, and check the alert texts, the notice that replaces the camera, where
 * going back leads, and that showing the screen again asks for the camera anew.
 */
#include "account/scan_qr_screen.hpp"

#include <gtest/gtest.h>

#include "account/qr_login_code.hpp"
#include "account/screens.hpp"
#include "core/app/testing/harness.hpp"

namespace account {
namespace {

using app::testing::Harness;

// A camera picture of a QR code (RGBA, a quiet zone around it, a few pixels per module).
std::vector<std::uint8_t> pictureOf(const std::string& text, int& side) {
  auto modules = qrModules(text);
  constexpr int kScale = 5;
  constexpr int kQuiet = 6;
  // Quiet zone on both sides, then scaled: 21 modules give (21 + 12) * 5 = 165 pixels a side.
  side = (modules.size + 2 * kQuiet) * kScale;
  // Four bytes per pixel, all 255, so the picture starts opaque white and only dark modules are
  // painted.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side * 4), 255);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Pixel to module coordinates; in the quiet zone these are negative or past the code's size
      // and the pixel stays white.
      int mx = x / kScale - kQuiet, my = y / kScale - kQuiet;
      if (mx < 0 || my < 0 || mx >= modules.size || my >= modules.size || !modules.at(mx, my)) continue;
      auto* pixel = &pixels[static_cast<std::size_t>((y * side + x) * 4)];
      // Colour channels to black, alpha left at 255.
      pixel[0] = pixel[1] = pixel[2] = 0;
    }
  }
  return pixels;
}

struct ScanQrTest : ::testing::Test {
  ScanQrTest() {
    h.signIn("alice");
    h.open("/scan-qr");
  }
  ScanQrScreen& screen() { return dynamic_cast<ScanQrScreen&>(*h.root().router().currentScreen()); }
  void show(const std::vector<std::uint8_t>& pixels, int width, int height,
            CameraFrame::Format format = CameraFrame::Format::Rgba) {
    screen().onCameraFrame({width, height, format, pixels});
    h.ui.runUntilIdle();
  }

  Harness h{addScreens};
};

TEST_F(ScanQrTest, AFoundCodeStopsTheScanAndSaysSoUntilTheScreenIsShownAgain) {
  EXPECT_EQ(h.ui.byKey("camera").prop("scanning"), "true");
  int side = 0;
  auto first = pictureOf("https://tessary.test/qr/abc", side);
  show(first, side, side);
  auto alert = h.ui.alert("Success");
  EXPECT_EQ(alert.message(), "Code was successfully scanned");
  EXPECT_EQ(alert.buttons(), (std::vector<std::string>{"Cancel", "OK"}));
  EXPECT_EQ(screen().decoded(), std::vector<std::string>{"https://tessary.test/qr/abc"});
  EXPECT_EQ(h.ui.byKey("camera").prop("scanning"), "false");
  alert.accept();

  auto second = pictureOf("second", side);
  show(second, side, side);
  // A second code shown while paused raises nothing.
  EXPECT_TRUE(h.ui.overlays().empty()) << "paused until shown again";

  h.root().push("/wallet");
  // Leaving for another screen and coming back runs willLeave and willEnter, which turns scanning
  // on again.
  h.root().handleGoBack();
  h.ui.runUntilIdle();
  show(second, side, side);
  EXPECT_EQ(screen().decoded(), std::vector<std::string>{"second"});
  h.ui.alert("Success").cancel();
  h.settle();
  // Only the route guard's and the root's live services' own requests: the screen tells the service nothing.
  for (const auto& entry : h.service.requestLog()) {
    auto path = entry.path.substr(0, entry.path.find('?'));
    EXPECT_TRUE(path == "/api-general/utils/v1/health-check/" || path == "/api-general/auth/v1/token/validate/" ||
                path == "/api-general/account/v1/track/" || path == "/api-general/counters/v1/get/all/" ||
                path == "/ws/counters/" || path == "/ws/call-intent/")
        << path;
  }
}

TEST_F(ScanQrTest, PicturesWithoutACodeOrWithAWrongSizeAreLookedAtInVain) {
  int side = 0;
  auto picture = pictureOf("code", side);
  std::vector<std::uint8_t> blank(64 * 64 * 4, 200);
  show(blank, 64, 64);
  // Each frame below either has no code or claims a size its pixels do not match, so none may
  // raise an alert or stop the scan.
  show(picture, side + 1, side);   // more pixels claimed than given
  // Grey expects one byte per pixel, so an RGBA buffer is four times too long.
  show(picture, side, side, CameraFrame::Format::Gray);  // four times too many for grey
  show(picture, 0, 0);
  // Wider than the largest side allowed, with no pixels at all.
  show({}, kLargestFrameSide + 1, 1);
  EXPECT_TRUE(h.ui.overlays().empty());
  EXPECT_TRUE(screen().scanning());
}

TEST_F(ScanQrTest, CameraErrorsAreNamedWithTheirExplanation) {
  struct Case {
    const char* name;
    const char* message;
    const char* shown;
  };
  const Case cases[] = {
      {"NotAllowedError", "denied", "[NotAllowedError]: you need to grant camera access permission"},
      {"NotFoundError", "", "[NotFoundError]: no camera on this device"},
      {"NotSupportedError", "", "[NotSupportedError]: secure context required (HTTPS, localhost)"},
      {"NotReadableError", "", "[NotReadableError]: is the camera already in use?"},
      {"OverconstrainedError", "", "[OverconstrainedError]: installed cameras are not suitable"},
      {"StreamApiNotSupportedError", "", "[StreamApiNotSupportedError]: Stream API is not supported in this browser"},
      {"InsecureContextError", "",
       "[InsecureContextError]: Camera access is only permitted in secure context. Use HTTPS or localhost rather than "
       "HTTP."},
      {"AbortError", "The operation was aborted.", "[AbortError]: The operation was aborted."},
  };
  for (const auto& c : cases) {
    // All cases run on one screen; each alert is accepted before the next error is raised.
    screen().onCameraError(c.name, c.message);
    h.ui.runUntilIdle();
    auto alert = h.ui.alert("There was an error");
    EXPECT_EQ(alert.message(), c.shown);
    alert.accept();
  }
}

TEST_F(ScanQrTest, TheCameraWidgetsFailureReportBecomesTheErrorAlertAndAGarbledOneIsIgnored) {
  // Empty text, non-JSON, a JSON array and an object without a name are all ignored.
  for (const char* garbled : {"", "not json", R"(["NotFoundError"])", R"({"message":"no name"})"}) {
    h.ui.change(h.ui.byKey("camera"), garbled);
    h.ui.runUntilIdle();
  }
  EXPECT_TRUE(h.ui.overlays().empty());
  h.ui.change(h.ui.byKey("camera"), R"({"name":"NotFoundError","message":"The object can not be found here."})");
  h.ui.runUntilIdle();
  EXPECT_EQ(h.ui.alert("There was an error").message(), "[NotFoundError]: no camera on this device");
}

TEST_F(ScanQrTest, ACameraThatCannotStartIsExplainedInItsPlaceWithTheWayBack) {
  struct Case {
    const char* name;
    const char* message;
    const char* heading;
    const char* line;
  };
  const Case cases[] = {
      {"NotFoundError", "Requested device not found", "No camera found", "Connect a camera to scan QR codes."},
      {"NotAllowedError", "denied", "The camera cannot be used", "You need to grant camera access permission"},
      {"AbortError", "The operation was aborted.", "The camera cannot be used", "The operation was aborted."},
      {"UnknownError", "", "The camera cannot be used", "[UnknownError]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset as the only screen for each case, which runs willEnter and clears the previous case's
    // problem.
    h.root().setRoot("/scan-qr");
    h.ui.runUntilIdle();
    ASSERT_TRUE(h.ui.has("camera")) << "asked for anew each time the screen is shown";
    // An empty prop means the back button does not take Escape while the camera view runs.
    EXPECT_EQ(h.ui.byKind("back-button").prop("escape"), "") << "Escape is the camera view's own while it runs";
    screen().onCameraError(c.name, c.message);
    h.ui.runUntilIdle();
    h.ui.alert("There was an error").accept();
    EXPECT_FALSE(h.ui.has("camera"));
    EXPECT_EQ(h.ui.byKey("notice-heading").text(), c.heading);
    EXPECT_EQ(h.ui.byKey("notice-line").allText(), c.line);
    EXPECT_EQ(h.ui.byKind("back-button").prop("escape"), "true");
    // Opened as the only screen, its own address is where going back would lead: the chats instead.
    h.ui.byKey("go-back").tap();
    EXPECT_EQ(h.path(), "/chats");
  }
}

TEST_F(ScanQrTest, ComingBackToTheScreenAsksForTheCameraAgain) {
  // Opened on top of another screen, going back leads to that screen rather than the chats.
  h.root().setRoot("/timeline");
  h.root().push("/scan-qr");
  h.ui.runUntilIdle();
  h.ui.change(h.ui.byKey("camera"), R"({"name":"NotFoundError","message":""})");
  h.ui.runUntilIdle();
  h.ui.alert("There was an error").accept();
  ASSERT_TRUE(h.ui.has("No camera found"));
  h.root().push("/wallet");
  h.root().handleGoBack();
  h.ui.runUntilIdle();
  EXPECT_TRUE(h.ui.has("camera"));
  // The notice from before is gone once the screen is shown again.
  EXPECT_FALSE(h.ui.has("No camera found"));
  h.ui.byKind("back-button").tap();
  EXPECT_EQ(h.path(), "/timeline");
  h.settle();
}

}  // namespace
}  // namespace account
