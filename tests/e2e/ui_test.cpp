// The kit in the real window under Xvfb: the gallery, a tap through the page's DOM coming back as
// a patch, and both themes.
#include <cairo.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <filesystem>
#include <set>
#include <unistd.h>

#include "tests/build_paths.hpp"
#include "tests/e2e/xvfb_display.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

// Colours counts distinct 32-bit pixel words among the sampled pixels.
struct Picture {
  int width = 0;
  int height = 0;
  double luminance = 0;  // mean, 0..255
  std::size_t colours = 0;
};

// When cairo cannot read the file, every field stays zero, so the size checks fail rather than
// crash.
Picture readPng(const fs::path& png) {
  Picture picture;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::set<std::uint32_t> colours;
    double sum = 0;
    std::size_t samples = 0;
    // Every other row and column is sampled, so a 415 by 900 picture gives 208 × 450 = 93,600
    // samples.
    for (int y = 0; y < picture.height; y += 2) {
      for (int x = 0; x < picture.width; x += 2) {
        // Cairo image data is native-endian 32-bit words with red in bits 16–23, green in bits
        // 8–15 and blue in bits 0–7, read at row offset y times stride.
        auto pixel = *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4);
        colours.insert(pixel);
        // These are the Rec. 709 luma weights for red, green and blue. Pure white gives 255 and
        // pure black gives 0.
        sum += 0.2126 * ((pixel >> 16) & 0xff) + 0.7152 * ((pixel >> 8) & 0xff) + 0.0722 * (pixel & 0xff);
        ++samples;
      }
    }
    picture.colours = colours.size();
    picture.luminance = samples ? sum / static_cast<double>(samples) : 0;
  }
  // The surface is destroyed whether or not loading succeeded, because cairo returns an error
  // surface rather than null.
  cairo_surface_destroy(surface);
  return picture;
}

class Kit : public ::testing::Test {
 protected:
  // The pid and the test's name keep the scratch folders of parallel runs and of separate tests
  // apart.
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("tessary-ui-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(scratch_);
    // A failed assertion in SetUp stops the test before its body runs.
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  }
  void TearDown() override { fs::remove_all(scratch_); }

  e2e::ProcessResult tessary(std::vector<std::string> arguments) {
    // Every run gets the same profile folder under scratch, so runs within one test share it.
    arguments.insert(arguments.begin(), {build_paths::kTessaryBinary, "--profile-dir", (scratch_ / "profile").string()});
    return e2e::runWithDisplay(arguments, display_.name(), 90);
  }

  Picture screenshot(const std::string& route) {
    auto png = scratch_ / "shot.png";
    // The old picture is removed first, so a run that writes nothing reads as a zero-sized picture
    // rather than the previous shot.
    fs::remove(png);
    auto run = tessary({"--screenshot", png.string(), "--route", route});
    EXPECT_EQ(run.exitCode, 0) << route << "\n" << run.output;
    return readPng(png);
  }

  e2e::XvfbDisplay display_;
  fs::path scratch_;
};

// The page taps the gallery's button through the DOM itself and reports what came back.
TEST_F(Kit, ATapOnTheGalleryComesBackAsAPatchOfTheCounter) {
  auto run = tessary({"--exit-when-drawn", "--route", "/test?probe=tap&count=3"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  auto at = run.output.find("probe tap: ");
  ASSERT_NE(at, std::string::npos) << run.output;
  // 11 is the length of "probe tap: ". The length runs up to the next newline, and when there is
  // none, substr takes the rest of the output.
  auto line = run.output.substr(at + 11, run.output.find('\n', at) - at - 11);
  auto report = json::parse(line).as_object();
  EXPECT_EQ(report.at("before"), "Taps: 0");
  EXPECT_EQ(report.at("after"), "Taps: 3");
  auto answer = report.at("firstAnswer").as_array();
  ASSERT_EQ(answer.size(), 1u) << line;
  EXPECT_EQ(answer[0].at("op"), "text");
  EXPECT_EQ(answer[0].at("text"), "Taps: 1");
}

TEST_F(Kit, EverySectionOfTheGalleryIsDrawnInTheLightAndTheDarkTheme) {
  for (const char* section : {"basics", "lists", "forms", "media", "overlays"}) {
    SCOPED_TRACE(section);
    auto light = screenshot(std::string("/test?theme=light&section=") + section);
    auto dark = screenshot(std::string("/test?theme=dark&section=") + section);
    // 415 by 900 is the program window's fixed size.
    EXPECT_EQ(light.width, 415);
    EXPECT_EQ(light.height, 900);
    EXPECT_GT(light.colours, 20u) << "components are drawn, not a flat page";
    EXPECT_GT(dark.colours, 20u);
    EXPECT_GT(light.luminance, 170);
    EXPECT_LT(dark.luminance, 90);
  }
}

TEST_F(Kit, OverlaysOpenOverTheGallery) {
  auto plain = screenshot("/test?theme=light&section=overlays");
  for (const char* overlay : {"confirm", "sheet", "alert", "prompt", "modal", "toast"}) {
    SCOPED_TRACE(overlay);
    auto shown = screenshot(std::string("/test?theme=light&section=overlays&overlay=") + overlay);
    // Dialogs and sheets dim the page behind them; a toast adds its dark strip.
    EXPECT_LT(shown.luminance, plain.luminance - 3) << "the overlay did not appear";
  }
  // The console run is compared with the default route, which has no section given.
  auto console = screenshot("/test?theme=light&console=1");
  auto basics = screenshot("/test?theme=light");
  EXPECT_NE(console.luminance, basics.luminance) << "the debug console is drawn over the page";
}

}  // namespace
