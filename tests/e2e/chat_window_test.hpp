#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "devservice/files/file_store.hpp"
#include "devservice/identity.hpp"
#include "devservice/messaging/messaging.hpp"
#include "devservice/service.hpp"
#include "tests/e2e/signed_in_window.hpp"
#include "tests/e2e/xvfb_display.hpp"

namespace e2e {

// A window test on the service double: a private X server, the double with its users, chats and
// files, a scratch folder for the window's profile and log, and the folder screenshots go to when
// TESSARY_SCREENSHOTS names one.
class ChatWindowTest : public ::testing::Test {
 protected:
  explicit ChatWindowTest(std::string name) : name_(std::move(name)) {}

  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    scratch_ = std::filesystem::temp_directory_path() / ("tessary-" + name_ + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
    if (const char* folder = std::getenv("TESSARY_SCREENSHOTS")) shots_ = folder;
    service_.start();
  }
  void TearDown() override {
    service_.stop();
    std::filesystem::remove_all(scratch_);
  }

  std::string windowLog() const { return readText(scratch_ / "window.log"); }

  XvfbDisplay display_;
  devservice::DevService service_;
  devservice::Identity identity_{service_};
  devservice::Messaging messaging_{service_, &identity_};
  devservice::FileStore files_{service_};
  std::filesystem::path scratch_;
  std::filesystem::path shots_;

 private:
  std::string name_;
};

}  // namespace e2e
