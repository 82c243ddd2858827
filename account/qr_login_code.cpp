/*
 * Turns a sign-in text into an SVG QR code with the logo over its centre. `qrModules` encodes the
 * text at level H through libqrencode into a square grid of dark and light modules. `qrLoginSvg`
 * draws each dark module as a unit square shifted by the quiet zone, then clears a white rounded
 * box at the centre (`logoBox`) and nests the logo inside it. `svgDataAddress` percent-encodes the
 * result so an image can load it as a data address.
 */
#include "account/qr_login_code.hpp"

#include <cstdio>
#include <memory>

#include <qrencode.h>

#include "generated/logo_svg.hpp"

namespace account {

namespace {

// Light modules around the code on each side; the SVG's viewBox grows by twice this value.
constexpr int kQuietZone = 4;
// The logo box's fraction of the code's side: for a 21-module code the box side is 4.62 modules.
constexpr double kLogoShare = 0.22;

// Fixed three decimals, so every coordinate has the same textual form, for example 8.190.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// The logo's own markup as a nested image placed at the box: its root element is rewritten so the
// drawing keeps its viewBox and takes the box's place and size.
std::string placedLogo(const LogoBox& box) {
  std::string_view logo = kLogoSvg;
  auto rootStart = logo.find("<svg");
  auto rootEnd = logo.find('>', rootStart);
  auto close = logo.rfind("</svg>");
  if (rootStart == std::string_view::npos || rootEnd == std::string_view::npos || close == std::string_view::npos)
    return {};
  // Used when the logo's root has no viewBox of its own.
  std::string viewBox = "0 0 256 256";
  auto root = logo.substr(rootStart, rootEnd - rootStart);
  if (auto at = root.find("viewBox=\""); at != std::string_view::npos) {
    // 9 is the length of `viewBox="`, so the search starts right after the opening quote.
    auto end = root.find('"', at + 9);
    if (end != std::string_view::npos) viewBox = std::string(root.substr(at + 9, end - at - 9));
  }
  return "<svg x=\"" + number(box.x) + "\" y=\"" + number(box.y) + "\" width=\"" + number(box.side) + "\" height=\"" +
         number(box.side) + "\" viewBox=\"" + viewBox + "\">" +
         std::string(logo.substr(rootEnd + 1, close - rootEnd - 1)) + "</svg>";
}

}  // namespace

QrModules qrModules(std::string_view text) {
  QrModules modules;
  // Version 0 lets libqrencode pick the smallest version that fits; the deleter frees the code on
  // every return path.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                        QR_ECLEVEL_H),
      &QRcode_free);
  // A null result means the text did not fit at level H, which is signalled by size 0.
  if (!code) return modules;
  modules.size = code->width;
  // Row-major, with `width` times `width` entries, matching `QrModules::at`.
  modules.dark.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
  // Bit 0 of each byte is the module's colour; the other bits say what the encoder used it for.
  for (std::size_t i = 0; i < modules.dark.size(); ++i) modules.dark[i] = code->data[i] & 1;
  return modules;
}

LogoBox logoBox(int size) {
  // The box is centred: for size 25 the side is 5.5 and the start is (25 - 5.5) / 2 = 9.75 on both
  // axes.
  const double side = size * kLogoShare;
  const double start = (size - side) / 2;
  return {start, start, side};
}

std::string qrLoginSvg(std::string_view text) {
  auto modules = qrModules(text);
  if (modules.size == 0) return {};
  // For a 21-module code the viewBox side is 21 + 2 * 4 = 29.
  const auto side = std::to_string(modules.size + 2 * kQuietZone);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + side + " " + side +
                    "\"><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/><path fill=\"#000\" "
                    "shape-rendering=\"crispEdges\" d=\"";
  for (int y = 0; y < modules.size; ++y) {
    for (int x = 0; x < modules.size; ++x) {
      if (!modules.at(x, y)) continue;
      // Each dark module becomes a closed 1 x 1 square path; `crispEdges` keeps adjacent squares
      // from showing seams.
      svg += 'M' + std::to_string(x + kQuietZone) + ' ' + std::to_string(y + kQuietZone) + "h1v1h-1z";
    }
  }
  svg += "\"/>";
  auto box = logoBox(modules.size);
  // `logoBox` works in code coordinates, so it is moved by the quiet zone into SVG coordinates.
  box.x += kQuietZone;
  box.y += kQuietZone;
  // A white rounded square, with corner radius a fifth of its side, blanks the modules under the
  // logo.
  svg += "<rect x=\"" + number(box.x) + "\" y=\"" + number(box.y) + "\" width=\"" + number(box.side) + "\" height=\"" +
         number(box.side) + "\" rx=\"" + number(box.side / 5) + "\" fill=\"#fff\"/>";
  // 8% of the box on each side: a 4.62 box leaves about 0.37 of margin and a logo about 3.88 wide.
  const double margin = box.side * 0.08;
  svg += placedLogo({box.x + margin, box.y + margin, box.side - 2 * margin});
  svg += "</svg>";
  return svg;
}

// Letters, digits and "-_.~=:/" pass through; every other byte, including each byte of a
// multi-byte character, becomes '%' plus two upper-case hex digits. For example, '<' becomes %3C
// and a space becomes %20.
std::string svgDataAddress(std::string_view svg) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "data:image/svg+xml;charset=utf-8,";
  for (unsigned char c : svg) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                 c == '.' || c == '~' || c == '=' || c == ':' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

}  // namespace account
