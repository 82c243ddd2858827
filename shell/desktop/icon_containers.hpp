#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// A PNG file's bytes and the size its header gives.
struct PngImage {
  std::string bytes;
  unsigned width = 0;
  unsigned height = 0;
};

// Reads the size from the PNG signature and IHDR chunk; nothing when `bytes` is not a PNG.
std::optional<PngImage> readPng(std::string bytes);

// Both containers embed the PNG files unchanged, which every system reading them since 2007 accepts.
// They throw std::invalid_argument for a set they cannot hold.

// A Windows icon: a 6-byte header, one 16-byte entry per picture, then the pictures. Pictures up to
// 256 × 256 (256 is written as 0).
std::string icoFile(const std::vector<PngImage>& images);

// An Apple icon: "icns" and the whole length, then one element per picture (its type, its length
// with the 8-byte element header, the PNG). Square pictures of 16 to 1024 pixels in powers of two.
std::string icnsFile(const std::vector<PngImage>& images);

// The element type that holds a PNG of `size` × `size`; nothing for a size the format has no slot for.
std::optional<std::string_view> icnsType(unsigned size);

}  // namespace desktop
