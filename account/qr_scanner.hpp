#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reading QR codes from the camera's pictures, which the page hands to the core.
namespace account {

struct CameraFrame {
  enum class Format { Gray, Rgba };
  int width = 0;
  int height = 0;
  Format format = Format::Rgba;
  std::span<const std::uint8_t> pixels;  // rows top to bottom, no padding
};

// The largest side of a picture the scanner looks at.
inline constexpr int kLargestFrameSide = 8192;

// The texts of every QR code in the picture; none for a picture without one, and none for one whose
// size does not match its pixels.
std::vector<std::string> decodeQrCodes(const CameraFrame& frame);

// What the camera error alert says after "[" + name + "]: ".
std::string cameraErrorText(std::string_view name, std::string_view message);

}  // namespace account
