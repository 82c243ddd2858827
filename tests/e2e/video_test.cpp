// Call pictures in the real window under Xvfb: the call engine's moving test camera, published by
// `--test-media`, reaches the gallery's video section through the private origin's /media answer
// and is drawn by the page's own picture widget, plain and mirrored. The test reads the window off
// the X server twice: both tiles hold a picture (not one flat colour) and the picture moves.
// With TESSARY_SCREENSHOTS set to a folder, the two readings are saved there as PNGs.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/e2e/chat_window_test.hpp"

#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::byKey;
using e2e::kWindowHeight;
using e2e::kWindowWidth;
using e2e::waitUntil;

// The gallery's two tiles, side by side: canvases the page's picture widget draws the stream on.
// The test camera's pictures are a white ball moving on near black under a stamp (the top
// twelfth: blocks that count the time). A tile's area is its canvas inset by the same margin on
// both sides, so a picture reversed left to right is reversed about the area's middle too; its ball
// area leaves the stamp's rows out.
struct Area {
  int x;
  int y;
  int width;
  int height;
};
const e2e::Find kPlain = byKey("video/picture");
const e2e::Find kMirrored = byKey("video/mirrored-picture");

Area tileOf(const e2e::Box& canvas) { return {canvas.x + 4, canvas.y + 2, canvas.width - 8, canvas.height - 5}; }
Area ballAreaOf(const e2e::Box& canvas) {
  const int stamp = canvas.height / 5;
  return {canvas.x + 4, canvas.y + stamp, canvas.width - 8, canvas.height - stamp - 3};
}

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

// What the window shows now.
Reading read(const e2e::Hands& hands) {
  Reading reading;
  XImage* image = hands.grab();
  if (!image) return reading;
  reading.pixels.resize(static_cast<std::size_t>(kWindowWidth) * kWindowHeight);
  for (int y = 0; y < kWindowHeight; ++y)
    for (int x = 0; x < kWindowWidth; ++x)
      reading.pixels[static_cast<std::size_t>(y * kWindowWidth + x)] = static_cast<std::uint32_t>(XGetPixel(image, x, y));
  XDestroyImage(image);
  return reading;
}

// A test picture has many colours; an empty canvas, a tile's background or the page is one or two.
constexpr std::size_t kPictureColours = 8;

class VideoWindow : public e2e::ChatWindowTest {
 protected:
  VideoWindow() : ChatWindowTest("video") {}

  void keep(const Reading& reading, const char* name) const {
    if (!shots_.empty()) reading.save(shots_ / name);
  }
};

TEST_F(VideoWindow, TheGalleryShowsTheEnginesMovingTestCameraPlainAndMirrored) {
  ASSERT_TRUE(open("/test?section=video", {.extra = {"--test-media"}})) << why();
  const auto plainCanvas = window().waitStill(kPlain);
  const auto mirroredCanvas = window().waitStill(kMirrored);
  ASSERT_TRUE(plainCanvas && mirroredCanvas) << why();
  const auto plainTile = tileOf(plainCanvas->box);
  const auto mirroredTile = tileOf(mirroredCanvas->box);
  const auto plainBall = ballAreaOf(plainCanvas->box);
  const auto mirroredBall = ballAreaOf(mirroredCanvas->box);

  // An empty canvas is one flat colour; the test picture is a white ball and a stamp on near black,
  // with the shades of JPEG around their edges. The ball is waited for in both tiles.
  Reading first;
  bool pictured = waitUntil([&] {
    first = read(window().hands());
    return !first.pixels.empty() && first.colours(plainTile) >= kPictureColours &&
           first.colours(mirroredTile) >= kPictureColours && first.ballX(plainBall) && first.ballX(mirroredBall);
  });
  keep(first, "video-first.png");
  ASSERT_TRUE(pictured) << "plain tile: " << first.colours(plainTile) << " colours, mirrored tile: "
                        << first.colours(mirroredTile) << " colours\n"
                        << why();

  // The mirrored tile shows the ball at the reversed place (the two tiles read the stream apart, so
  // they may be a frame or two apart: the ball moves a few pixels a frame).
  const double plain = *first.ballX(plainBall);
  const double mirrored = *first.ballX(mirroredBall);
  EXPECT_NEAR(plain, mirroredBall.width - 1 - mirrored, 12.0) << "plain at " << plain << ", mirrored at " << mirrored;
  // Unless the ball is near the middle, where both places are the same, it is not where it would be unmirrored.
  if (std::abs(plain - mirroredBall.width / 2.0) > 20) {
    EXPECT_GT(std::abs(plain - mirrored), 12.0);
  }

  // The ball moves and the stamp counts: soon both tiles show another picture.
  Reading second;
  EXPECT_TRUE(waitUntil([&] {
    second = read(window().hands());
    return second.changedShare(first, plainTile) > 0.005 && second.changedShare(first, mirroredTile) > 0.005;
  }, 10s, 200ms)) << why();
  keep(second, "video-second.png");
  EXPECT_GE(second.colours(plainTile), kPictureColours);
  EXPECT_GE(second.colours(mirroredTile), kPictureColours);
}

}  // namespace
