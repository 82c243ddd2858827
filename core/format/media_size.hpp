#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Display size of an uploaded image, read from its file name.
namespace format {

// CSS lengths such as "400px"; both empty when the image keeps its natural size.
struct MediaSize {
  std::string width;
  std::string height;

  bool operator==(const MediaSize&) const = default;
};

// Uploaded images are named "<a>.<b>.<c>.<height>.<width>[.…]". Images wider than 400 pixels are
// shown 400 wide with the height scaled to match (rounded). A name with four parts or fewer, or
// whose size parts are not whole numbers, keeps the natural size: the answer ends up in a style
// attribute, so text from a file name never passes through.
MediaSize formatMediaWidthHeight(std::string_view fileName);

// A file size for people: "0 bytes" for 0 or none; otherwise divided by 1024 while at least 1024
// (up to GB) and written with three decimals and the unit: 1536 -> "1.500 KB".
std::string formatBytes(std::optional<std::int64_t> bytes);

}  // namespace format
