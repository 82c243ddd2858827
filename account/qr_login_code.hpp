#pragma once

#include <string>
#include <string_view>
#include <vector>

// The QR code of the sign-in panel: error-correction level H, so the logo drawn over its centre
// leaves it readable.
namespace account {

struct QrModules {
  int size = 0;  // modules per side, quiet zone excluded
  std::vector<bool> dark;
  bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * size + x)]; }
};

// The modules for `text`; size 0 when the text cannot be encoded (too long for any version).
QrModules qrModules(std::string_view text);

// Where the logo goes, in modules from the code's top left corner (quiet zone excluded): a square
// about a fifth of the code's side, with a white margin around the logo itself.
struct LogoBox {
  double x = 0;
  double y = 0;
  double side = 0;
};
LogoBox logoBox(int size);

// A self-contained SVG of the code, black on white with a four-module quiet zone and the logo over
// its centre; empty when the text cannot be encoded.
std::string qrLoginSvg(std::string_view text);

// The SVG as a data address an image can show.
std::string svgDataAddress(std::string_view svg);

inline constexpr int kQrPanelPixels = 345;

}  // namespace account
