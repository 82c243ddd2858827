/*
 * Checks that paintStamp and readStamp agree through heavy pixel noise at several sizes and
 * strides, that an unstamped or block-patterned picture reads as no stamp, that a too small
 * picture is refused, and that one flipped block fails the check.
 */
#include "calls/media/frame_stamp.hpp"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace media {
namespace {

TEST(FrameStamp, AStampSurvivesNoiseAtEverySizeThatCanCarryOne) {
  struct Case {
    int width;
    int height;
    int stride;
  };
  std::mt19937 noise(5);
  // The 320x240 case has a stride of 384, so rows carry 64 padding bytes that the stamp must skip;
  // 128x96 is the smallest size tried here that carries a stamp.
  for (const auto& c : {Case{640, 480, 640}, Case{320, 240, 384}, Case{1280, 720, 1280}, Case{128, 96, 128}}) {
    SCOPED_TRACE(c.width);
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(c.stride * c.height), 128);
    const std::int64_t micros = 0x0000'9abc'def0'1234;
    ASSERT_TRUE(paintStamp(luma.data(), c.stride, c.width, c.height, micros));
    // What a lossy coder might do: every pixel off by up to 60.
    for (auto& pixel : luma) pixel = static_cast<std::uint8_t>(std::clamp(int(pixel) + int(noise() % 121) - 60, 0, 255));
    EXPECT_EQ(readStamp(luma.data(), c.stride, c.width, c.height), micros);
  }
}

TEST(FrameStamp, APictureWithoutAStampOrTooSmallForOneReadsAsNone) {
  std::vector<std::uint8_t> gray(640 * 480, 128);
  EXPECT_EQ(readStamp(gray.data(), 640, 640, 480), std::nullopt);
  std::vector<std::uint8_t> striped(640 * 480);
  // Runs of 20 pixels alternate between 16 and 235, and 640 is a whole number of runs, so every
  // row starts dark and the stripes line up with the 20-pixel blocks; this looks like a stamp but
  // must still fail the check.
  for (std::size_t i = 0; i < striped.size(); ++i) striped[i] = (i / 20) % 2 ? 235 : 16;
  EXPECT_EQ(readStamp(striped.data(), 640, 640, 480), std::nullopt);
  std::vector<std::uint8_t> tiny(64 * 48, 128);
  // At 64x48 the picture is too small, so paintStamp returns false instead of painting.
  EXPECT_FALSE(paintStamp(tiny.data(), 64, 64, 48, 42));
}

TEST(FrameStamp, ABitFlippedByTheCoderIsCaughtByTheCheck) {
  std::vector<std::uint8_t> luma(640 * 480, 128);
  ASSERT_TRUE(paintStamp(luma.data(), 640, 640, 480, 123456789));
  // Block 10 of the top row turned to its opposite shade.
  for (int y = 0; y < 20; ++y) {
    for (int x = 200; x < 220; ++x) luma[y * 640 + x] = static_cast<std::uint8_t>(251 - luma[y * 640 + x]);
  }
  EXPECT_EQ(readStamp(luma.data(), 640, 640, 480), std::nullopt);
}

}  // namespace
}  // namespace media
