/*
 * Decodes QR codes from camera frames with ZXing, and turns camera error names into alert texts.
 * `decodeQrCodes` first checks the frame's sides and that the buffer length matches them exactly,
 * returning nothing otherwise. It then reads only QR codes from the pixels and returns the texts
 * of the valid results after passing each through `validUtf8`. `cameraErrorText` looks the error
 * name up in a fixed table and falls back to the message it was given.
 */
#include "account/qr_scanner.hpp"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "account/contact_input.hpp"

namespace account {

std::vector<std::string> decodeQrCodes(const CameraFrame& frame) {
  // Bounding both sides also bounds the buffer: at most 8192 * 8192 * 4 = 268435456 bytes.
  if (frame.width <= 0 || frame.height <= 0 || frame.width > kLargestFrameSide || frame.height > kLargestFrameSide)
    return {};
  // Gray frames use one byte per pixel and RGBA frames four; RGBA is read as RGBX, so alpha is
  // ignored.
  const std::size_t perPixel = frame.format == CameraFrame::Format::Gray ? 1 : 4;
  // An exact match is required: rows with padding, or a short buffer, give no result.
  if (frame.pixels.size() != static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * perPixel)
    return {};
  ZXing::ImageView image(frame.pixels.data(), frame.width, frame.height,
                         perPixel == 1 ? ZXing::ImageFormat::Lum : ZXing::ImageFormat::RGBX);
  ZXing::DecodeHints hints;
  // Limits the search to QR codes, so other barcode formats in view are not returned.
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  std::vector<std::string> texts;
  for (const auto& result : ZXing::ReadBarcodes(image, hints))
    if (result.isValid()) texts.push_back(validUtf8(result.text()));
  return texts;
}

std::string cameraErrorText(std::string_view name, std::string_view message) {
  struct Known {
    std::string_view name;
    std::string_view text;
  };
  static constexpr Known kKnown[] = {
      {"NotAllowedError", "you need to grant camera access permission"},
      {"NotFoundError", "no camera on this device"},
      {"NotSupportedError", "secure context required (HTTPS, localhost)"},
      {"NotReadableError", "is the camera already in use?"},
      {"OverconstrainedError", "installed cameras are not suitable"},
      {"StreamApiNotSupportedError", "Stream API is not supported in this browser"},
      {"InsecureContextError", "Camera access is only permitted in secure context. Use HTTPS or localhost rather than HTTP."},
  };
  // Exact, case-sensitive match on the name; an unknown name returns the message unchanged.
  for (const auto& known : kKnown)
    if (known.name == name) return std::string(known.text);
  return std::string(message);
}

}  // namespace account
