// The real window under Xvfb.
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <unistd.h>

#include "tests/build_paths.hpp"
#include "tests/e2e/xvfb_display.hpp"

namespace {

namespace fs = std::filesystem;

// Only the size and the count of distinct sampled pixel words are kept.
struct Picture {
  int width = 0;
  int height = 0;
  std::size_t distinctColours = 0;
};

// Every third row and column is sampled. A picture that fails to load stays zero-sized with no
// colours.
Picture readPng(const fs::path& png) {
  Picture picture;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    std::set<std::uint32_t> colours;
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; y += 3)
      for (int x = 0; x < picture.width; x += 3)
        colours.insert(*reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4));
    picture.distinctColours = colours.size();
  }
  cairo_surface_destroy(surface);
  return picture;
}

// Unlike Kit, the fixture does not prepend a profile folder, so each test passes its own.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("tessary-e2e-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(scratch_);
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  }
  void TearDown() override { fs::remove_all(scratch_); }

  e2e::ProcessResult tessary(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), build_paths::kTessaryBinary);
    return e2e::runWithDisplay(arguments, display_.name(), 90);
  }

  e2e::XvfbDisplay display_;
  fs::path scratch_;
};

TEST_F(Window, ScreenshotOfTheSplashIsAPhoneSizedPicture) {
  auto png = scratch_ / "splash.png";
  // The profile folder is given after the screenshot flag, and the web view's data is then
  // expected inside it.
  auto run = tessary({"--screenshot", png.string(), "--profile-dir", (scratch_ / "profile").string()});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  auto picture = readPng(png);
  EXPECT_EQ(picture.width, 415);
  EXPECT_EQ(picture.height, 900);
  // The logo and the text are drawn: not one flat colour.
  EXPECT_GT(picture.distinctColours, 2u);
  EXPECT_TRUE(fs::exists(scratch_ / "profile" / "webview")) << "the web view keeps its profile in the profile folder";
}

TEST_F(Window, WithoutADisplayTheProcessSaysSoAndFails) {
  // The run is pointed at a display name the fixture did not start, with a shorter limit of 30.
  auto run = e2e::runWithDisplay({build_paths::kTessaryBinary, "--profile-dir", (scratch_ / "p").string()}, ":9999", 30);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.output.find("cannot open a display"), std::string::npos) << run.output;
}

}  // namespace
