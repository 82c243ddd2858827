/*
 * Checks that QR output decodes back to its input by painting the matrix into a grayscale image
 * and reading it with ZXing. Also checks that the SVG draws exactly the matrix's dark modules
 * inside the quiet zone.
 */
#include "core/ui/qr.hpp"

#include <gtest/gtest.h>

// Defined before the ZXing header so that result.text() yields UTF-8 as a std::string.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace ui {
namespace {

// Draws the matrix as a scanner would see it (quiet zone, a few pixels per module) and reads it.
std::string scan(const QrMatrix& matrix) {
  constexpr int kScale = 4;
  constexpr int kQuiet = 4;
  int side = (matrix.size + 2 * kQuiet) * kScale;
  // White (255) background; each dark module becomes a kScale by kScale black block, offset by the
  // quiet zone.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side), 255);
  for (int y = 0; y < matrix.size; ++y)
    for (int x = 0; x < matrix.size; ++x)
      if (matrix.at(x, y))
        for (int dy = 0; dy < kScale; ++dy)
          for (int dx = 0; dx < kScale; ++dx)
            pixels[static_cast<std::size_t>(((y + kQuiet) * kScale + dy) * side + (x + kQuiet) * kScale + dx)] = 0;
  auto result = ZXing::ReadBarcode(ZXing::ImageView(pixels.data(), side, side, ZXing::ImageFormat::Lum));
  // A failed read returns a marker, so the check shows a mismatch rather than an empty text.
  return result.isValid() ? result.text() : std::string("<unreadable>");
}

TEST(Qr, CodesScanBackToTheirText) {
  for (std::string text : {std::string("tessary://gallery"), std::string("https://example.org/invite/8f3a9c?ref=chat&x=1"),
                           std::string("wallet:0x") + std::string(40, 'a')}) {
    SCOPED_TRACE(text);
    auto matrix = qrMatrix(text);
    ASSERT_GT(matrix.size, 0);
    EXPECT_EQ(scan(matrix), text);
  }
}

TEST(Qr, SvgDrawsEveryDarkModuleInsideAQuietZone) {
  auto matrix = qrMatrix("tessary");
  auto svg = qrSvg("tessary");
  std::size_t dark = std::count(matrix.dark.begin(), matrix.dark.end(), true);
  std::size_t drawn = 0;
  // Each dark module adds exactly one "h1v1h-1z" segment, so counting the segments counts the
  // drawn squares.
  for (auto at = svg.find("h1v1h-1z"); at != std::string::npos; at = svg.find("h1v1h-1z", at + 1)) ++drawn;
  EXPECT_EQ(drawn, dark);
  auto side = std::to_string(matrix.size + 8);
  EXPECT_NE(svg.find("viewBox=\"0 0 " + side + " " + side + "\""), std::string::npos);
  // The top-left module of a QR code is always dark, so "M4 4" shows the four-module offset.
  EXPECT_NE(svg.find("M4 4h1v1h-1z"), std::string::npos) << "the finder pattern's corner sits after the quiet zone";
  // 8000 bytes is more than even the largest version can hold.
  EXPECT_EQ(qrSvg(std::string(8000, 'x')), "") << "too long for any version";
}

}  // namespace
}  // namespace ui
