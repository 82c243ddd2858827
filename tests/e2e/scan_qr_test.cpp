// The QR scanner's camera in the real window under Xvfb. The machine has no camera: the web view
// is allowed to ask for one, finds none, and the scanner screen says so in its alert and in the
// camera's place.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "devservice/identity.hpp"
#include "devservice/service.hpp"
#include "tests/e2e/signed_in_window.hpp"
#include "tests/e2e/xvfb_display.hpp"

namespace {

namespace fs = std::filesystem;

class ScanQrWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    profile_ = fs::temp_directory_path() / ("tessary-scan-qr-" + std::to_string(::getpid()));
    fs::remove_all(profile_);
    service_.start();
  }
  void TearDown() override {
    service_.stop();
    fs::remove_all(profile_);
  }

  e2e::XvfbDisplay display_;
  devservice::DevService service_;
  devservice::Identity identity_{service_};
  fs::path profile_;
};

TEST_F(ScanQrWindow, WithoutACameraTheScannerScreenSaysSoInItsAlertAndInTheCamerasPlace) {
  e2e::signInProfile(service_, identity_, profile_, "alice");
  auto command = e2e::windowCommand(service_, profile_, "/scan-qr");
  command.insert(command.end(), {"--exit-when-shown", "[NotFoundError]: no camera on this device"});
  auto run = e2e::runWithDisplay(command, display_.name(), 90);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The window printed the page's text once the message was there: the alert's header with it.
  EXPECT_NE(run.output.find("There was an error"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("ScanQR"), std::string::npos) << "the scanner screen is behind the alert\n" << run.output;
  // Behind it, where the camera would be, the reason and the way back.
  EXPECT_NE(run.output.find("No camera found"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Go back"), std::string::npos) << run.output;
}

}  // namespace
