// Call pictures in the real window under Xvfb: the call engine's moving test camera, published by
// `--test-media`, reaches the gallery's video section through the private origin's /media answer
// and is drawn by the page's own picture widget, plain and mirrored. The test reads the window off
// the X server twice: both tiles hold a picture (not one flat colour) and the picture moves.
// With TESSARY_SCREENSHOTS set to a folder, the two readings are saved there as PNGs.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/build_paths.hpp"
#include "tests/e2e/xvfb_display.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/e2e/x_window.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::WindowProcess;
using e2e::waitUntil;

constexpr int kWindowWidth = 415;
constexpr int kWindowHeight = 900;

// The gallery's two tiles on the 415 x 900 window, as the kit lays the section out: a grid row of
// two half-width canvases (x 10..202 and 213..404, y 114..257; 4:3 from the start) below the toolbar
// and the section segment. Each area is inset by the same margin on both sides of its canvas, so a
// picture reversed left to right is reversed about the area's middle too. The test camera's
// pictures are a white ball moving on near black under a stamp (the top rows, blocks that count
// the time): the tiles hold both, the ball areas only what is below the stamp.
struct Area {
  int x;
  int y;
  int width;
  int height;
};
constexpr Area kPlainTile{14, 116, 185, 138};
constexpr Area kMirroredTile{217, 116, 184, 138};
constexpr Area kPlainBall{14, 140, 185, 114};
constexpr Area kMirroredBall{217, 140, 184, 114};

// What the window shows at one moment, as 0xRRGGBB pixels.
struct Reading {
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * kWindowWidth + x)] & 0xffffff; }

  // How many different colours the area holds (sampled every other pixel).
  std::size_t colours(Area area) const {
    std::set<std::uint32_t> seen;
    for (int y = area.y; y < area.y + area.height; y += 2)
      for (int x = area.x; x < area.x + area.width; x += 2) seen.insert(at(x, y));
    return seen.size();
  }

  // The share of the area's pixels that differ from `other`'s.
  double changedShare(const Reading& other, Area area) const {
    int changed = 0;
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
      for (int x = area.x; x < area.x + area.width; ++x, ++count) changed += at(x, y) != other.at(x, y);
    return static_cast<double>(changed) / count;
  }

  // Where the test camera's white ball is in `area`, from the area's left edge; none when it is not
  // there (it also crosses the stamp's rows, which the areas leave out).
  std::optional<double> ballX(Area area) const {
    double sum = 0;
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
      for (int x = area.x; x < area.x + area.width; ++x) {
        auto pixel = at(x, y);
        if (((pixel >> 16) & 0xff) > 200 && ((pixel >> 8) & 0xff) > 200 && (pixel & 0xff) > 200) {
          sum += x - area.x;
          ++count;
        }
      }
    }
    if (count < 10) return std::nullopt;
    return sum / count;
  }

  bool save(const fs::path& png) const {
    auto* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels.data())), CAIRO_FORMAT_RGB24, kWindowWidth,
        kWindowHeight, kWindowWidth * 4);
    bool written = cairo_surface_write_to_png(surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
  }
};

// The X server's view of the window.
class Screen {
 public:
  explicit Screen(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  bool ready() const { return display_ != nullptr; }

  // Finds the window by its size; answers whether it is shown.
  bool findWindow() {
    window_ = e2e::findShownWindow(display_, kWindowWidth, kWindowHeight).id;
    return window_ != 0;
  }

  Reading read() {
    Reading reading;
    XImage* image = XGetImage(display_, window_, 0, 0, kWindowWidth, kWindowHeight, AllPlanes, ZPixmap);
    if (!image) return reading;
    reading.pixels.resize(static_cast<std::size_t>(kWindowWidth) * kWindowHeight);
    for (int y = 0; y < kWindowHeight; ++y)
      for (int x = 0; x < kWindowWidth; ++x)
        reading.pixels[static_cast<std::size_t>(y * kWindowWidth + x)] = static_cast<std::uint32_t>(XGetPixel(image, x, y));
    XDestroyImage(image);
    return reading;
  }

 private:
  Display* display_;
  Window window_ = 0;
};

// A test picture has many colours; an empty canvas, a tile's background or the page is one or two.
constexpr std::size_t kPictureColours = 8;

class VideoWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("tessary-video-" + std::to_string(::getpid()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    if (const char* folder = std::getenv("TESSARY_SCREENSHOTS")) shots_ = folder;
  }
  void TearDown() override { fs::remove_all(scratch_); }

  std::string windowLog() const {
    std::ifstream in(scratch_ / "window.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void keep(const Reading& reading, const char* name) const {
    if (!shots_.empty()) reading.save(shots_ / name);
  }

  e2e::XvfbDisplay display_;
  fs::path scratch_;
  fs::path shots_;
};

TEST_F(VideoWindow, TheGalleryShowsTheEnginesMovingTestCameraPlainAndMirrored) {
  WindowProcess window({build_paths::kTessaryBinary, "--profile-dir", (scratch_ / "profile").string(), "--test-media", "--route",
                        "/test?section=video"},
                       display_.name(), scratch_ / "window.log");
  Screen screen(display_.name());
  ASSERT_TRUE(screen.ready());
  ASSERT_TRUE(waitUntil([&] { return screen.findWindow(); })) << windowLog();

  // An empty canvas is one flat colour; the test picture is a white ball and a stamp on near black,
  // with the shades of JPEG around their edges. The ball is waited for in both tiles.
  Reading first;
  bool pictured = waitUntil([&] {
    first = screen.read();
    return !first.pixels.empty() && first.colours(kPlainTile) >= kPictureColours &&
           first.colours(kMirroredTile) >= kPictureColours && first.ballX(kPlainBall) && first.ballX(kMirroredBall);
  });
  keep(first, "video-first.png");
  ASSERT_TRUE(pictured) << "plain tile: " << first.colours(kPlainTile) << " colours, mirrored tile: "
                        << first.colours(kMirroredTile) << " colours\n"
                        << windowLog();

  // The mirrored tile shows the ball at the reversed place (the two tiles read the stream apart, so
  // they may be a frame or two apart: the ball moves a few pixels a frame).
  const double plain = *first.ballX(kPlainBall);
  const double mirrored = *first.ballX(kMirroredBall);
  EXPECT_NEAR(plain, kMirroredBall.width - 1 - mirrored, 12.0) << "plain at " << plain << ", mirrored at " << mirrored;
  // Unless the ball is near the middle, where both places are the same, it is not where it would be unmirrored.
  if (std::abs(plain - kMirroredBall.width / 2.0) > 20) {
    EXPECT_GT(std::abs(plain - mirrored), 12.0);
  }

  // The ball moves and the stamp counts: a second later both tiles show another picture.
  std::this_thread::sleep_for(1s);
  Reading second = screen.read();
  keep(second, "video-second.png");
  EXPECT_GT(second.changedShare(first, kPlainTile), 0.005) << windowLog();
  EXPECT_GT(second.changedShare(first, kMirroredTile), 0.005) << windowLog();
  EXPECT_GE(second.colours(kPlainTile), kPictureColours);
  EXPECT_GE(second.colours(kMirroredTile), kPictureColours);
}

}  // namespace
