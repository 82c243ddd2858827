/*
 * These tests check that codes stay decodable with the logo box painted fully dark, scanning them
 * back with ZXing. They also check that texts too long for any code give no picture, and which
 * characters the data address escapes.
 */
#include "account/qr_login_code.hpp"

#include <gtest/gtest.h>

// Set before the ZXing include so that result texts come back as UTF-8 `std::string`, which the
// comparisons need.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace account {
namespace {

// Reads the code back the way a phone would, with the logo's whole box painted over.
std::string scanWithLogo(const QrModules& modules) {
  // Six pixels per module and a four-module quiet zone: a 21-module code becomes (21 + 8) * 6 =
  // 174 pixels square.
  constexpr int kScale = 6;
  constexpr int kQuiet = 4;
  const int side = (modules.size + 2 * kQuiet) * kScale;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side), 255);
  auto box = logoBox(modules.size);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Converts pixel coordinates to module coordinates; pixels in the quiet zone map outside the
      // grid and stay white.
      double mx = static_cast<double>(x) / kScale - kQuiet;
      double my = static_cast<double>(y) / kScale - kQuiet;
      if (mx < 0 || my < 0 || mx >= modules.size || my >= modules.size) continue;
      bool covered = mx >= box.x && mx < box.x + box.side && my >= box.y && my < box.y + box.side;
      // The logo's own colours count as dark: the worst a scanner could see there.
      if (covered || modules.at(static_cast<int>(mx), static_cast<int>(my)))
        pixels[static_cast<std::size_t>(y * side + x)] = 0;
    }
  }
  auto result = ZXing::ReadBarcode(ZXing::ImageView(pixels.data(), side, side, ZXing::ImageFormat::Lum));
  // An invalid read gives a marker text, so a failed `EXPECT_EQ` shows that nothing was decoded.
  return result.isValid() ? result.text() : std::string("(unreadable)");
}

TEST(QrLoginCode, CodesStayReadableWithTheLogoOverTheirCentre) {
  std::vector<std::string> texts;
  // The texts are 1, 23, 200 and 132 characters long, so the logo box is checked on codes of
  // several versions.
  texts.emplace_back("a");
  texts.emplace_back("qr-login-token-5f2c9b1e");
  texts.emplace_back(200, 'x');
  texts.push_back("{\"token\":\"" + std::string(120, 'k') + "\"}");
  for (const auto& text : texts) {
    auto modules = qrModules(text);
    ASSERT_GT(modules.size, 0) << text;
    EXPECT_EQ(scanWithLogo(modules), text);
  }
}

TEST(QrLoginCode, TextsTooLongForACodeGiveNoPicture) {
  // 5000 characters exceeds the largest version at level H, so there are no modules and the SVG is
  // empty.
  EXPECT_EQ(qrModules(std::string(5000, 'x')).size, 0);
  EXPECT_EQ(qrLoginSvg(std::string(5000, 'x')), "");
  auto svg = qrLoginSvg("token");
  EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\""));
  // The logo's viewBox appears only if the nested logo was drawn in.
  EXPECT_NE(svg.find("viewBox=\"0 0 256 256\""), std::string::npos) << "the logo is drawn in";
  // The nested logo's close, followed by the outer close.
  EXPECT_TRUE(svg.ends_with("</svg></svg>"));
}

TEST(QrLoginCode, TheDataAddressEscapesEverythingMarkupCouldUse) {
  auto address = svgDataAddress("<svg a=\"1\"> #%&</svg>");
  // Angle brackets, quotes, spaces, '#', '%' and '&' are escaped, while '=' and '/' are kept.
  EXPECT_EQ(address, "data:image/svg+xml;charset=utf-8,%3Csvg%20a=%221%22%3E%20%23%25%26%3C/svg%3E");
}

}  // namespace
}  // namespace account
