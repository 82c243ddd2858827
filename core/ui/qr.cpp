/*
 * Encodes text into a QR module grid with libqrencode and renders the grid as an SVG path, one
 * unit square per dark module, shifted inward by a quiet zone.
 */
#include "core/ui/qr.hpp"

#include <memory>

#include <qrencode.h>

namespace ui {

namespace {
constexpr int kQuietZone = 4;
}

QrMatrix qrMatrix(std::string_view text) {
  // Encodes the bytes as 8-bit data; version 0 lets the library pick the smallest version that
  // fits. The unique_ptr frees the code on every return path.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                        QR_ECLEVEL_M),
      &QRcode_free);
  QrMatrix matrix;
  // A null result, e.g. for text that is too long, gives a matrix of size 0 with no modules.
  if (!code) return matrix;
  matrix.size = code->width;
  matrix.dark.resize(static_cast<std::size_t>(code->width * code->width));
  // Bit 0 of each byte is the module's colour; the other bits say what libqrencode used it for.
  for (std::size_t i = 0; i < matrix.dark.size(); ++i) matrix.dark[i] = code->data[i] & 1;
  return matrix;
}

std::string qrSvg(std::string_view text) {
  auto matrix = qrMatrix(text);
  if (matrix.size == 0) return {};
  // Each side is the module count plus four modules of margin on both sides, e.g. 21 modules give
  // 29.
  auto side = std::to_string(matrix.size + 2 * kQuietZone);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + side + " " + side +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
  for (int y = 0; y < matrix.size; ++y) {
    for (int x = 0; x < matrix.size; ++x) {
      if (!matrix.at(x, y)) continue;
      // One closed 1x1 square per dark module, placed in user units past the margin.
      svg += 'M' + std::to_string(x + kQuietZone) + ' ' + std::to_string(y + kQuietZone) + "h1v1h-1z";
    }
  }
  svg += "\"/></svg>";
  return svg;
}

}  // namespace ui
