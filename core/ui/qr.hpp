#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The dark modules of a QR code for `text` (error correction level M), row by row; empty when the
// text is too long for any QR version.
struct QrMatrix {
  int size = 0;
  std::vector<bool> dark;
  bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * size + x)]; }
};

QrMatrix qrMatrix(std::string_view text);

// A self-contained SVG of the code with a four-module quiet zone, black on white whatever the
// theme, so scanners read it in dark mode too.
std::string qrSvg(std::string_view text);

}  // namespace ui
