/*
 * Derives a display width and height from the size fields of an uploaded file name, and formats
 * byte counts. formatMediaWidthHeight splits the name at dots and reads the fourth and fifth parts
 * as pixel counts. It then either keeps them or scales the image to a width of 400.
 */
#include "core/format/media_size.hpp"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <vector>

namespace format {

namespace {

constexpr std::uint64_t kMaxWidth = 400;
// Enough digits for any real image, few enough that the scaling below cannot overflow.
constexpr std::size_t kMaxDigits = 9;

std::vector<std::string_view> splitAtDots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    // Empty parts are kept, so "a..b" gives three parts, and an empty size part then fails pixels.
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

std::optional<std::uint64_t> pixels(std::string_view text) {
  if (text.empty() || text.size() > kMaxDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::string px(std::uint64_t value) { return std::to_string(value) + "px"; }

}  // namespace

MediaSize formatMediaWidthHeight(std::string_view fileName) {
  const auto parts = splitAtDots(fileName);
  // Five parts are needed for parts[3] and parts[4] to exist.
  if (parts.size() <= 4) return {};
  const auto height = pixels(parts[3]);
  const auto width = pixels(parts[4]);
  if (!height || !width) return {};
  if (*width <= kMaxWidth) return {px(*width), px(*height)};
  // round(400 * height / width), a half rounding up, in whole numbers.
  const std::uint64_t scaled = (2 * kMaxWidth * *height + *width) / (2 * *width);
  return {px(kMaxWidth), px(scaled)};
}

std::string formatBytes(std::optional<std::int64_t> bytes) {
  if (!bytes || *bytes == 0) return "0 bytes";
  static constexpr const char* kUnits[] = {"bytes", "KB", "MB", "GB"};
  auto value = static_cast<double>(*bytes);
  std::size_t unit = 0;
  // Stops at GB, so 5 TB reads "5120.000 GB".
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.3f %s", value, kUnits[unit]);
  return text;
}

}  // namespace format
