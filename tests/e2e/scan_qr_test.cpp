// The QR scanner's camera in the real window under Xvfb. The machine has no camera: the web view
// is allowed to ask for one, finds none, and the scanner screen says so in its alert.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <filesystem>

#include <unistd.h>

#include "core/base/asio.hpp"
#include "core/base/random.hpp"
#include "core/base/settings.hpp"
#include "core/store/local_store.hpp"
#include "devservice/identity.hpp"
#include "devservice/service.hpp"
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

  // Leaves in the window's profile what a finished sign-in leaves, under the build's own store key.
  void signIn(const std::string& username) {
    asio::io_context context;
    base::SeededRandom random{11};
    store::LocalStore store(context.get_executor(), profile_, base::Settings::compiled().localStoreKey, random);
    auto issued = service_.seedUser(username);
    store.setLocalUserData("refresh_token", boost::json::string(issued.refresh));
    store.setLocalUserData("access_token", boost::json::string(issued.access));
    for (const auto& field : identity_.user(username)->record()) store.setLocalUserData(field.key(), field.value());
  }

  e2e::XvfbDisplay display_;
  devservice::DevService service_;
  devservice::Identity identity_{service_};
  fs::path profile_;
};

TEST_F(ScanQrWindow, WithoutACameraTheScannerScreenShowsTheNoCameraAlert) {
  signIn("alice");
  auto run = e2e::runWithDisplay({TESSARY_BINARY, "--service", service_.apiHosts().front(), "--ca-file",
                                  service_.caFile().string(), "--profile-dir", profile_.string(), "--route", "/scan-qr",
                                  "--exit-when-shown", "[NotFoundError]: no camera on this device"},
                                 display_.name(), 90);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The window printed the page's text once the message was there: the alert's header with it.
  EXPECT_NE(run.output.find("There was an error"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("ScanQR"), std::string::npos) << "the scanner screen is behind the alert\n" << run.output;
}

}  // namespace
