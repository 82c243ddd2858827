#include "calls/media/frame_stamp.hpp"

#include <chrono>

namespace media {

namespace {

constexpr int kRows = 2;
constexpr int kBits = kStampBlocksPerRow * kRows;
constexpr std::uint64_t kTimeMask = (std::uint64_t{1} << 48) - 1;
constexpr std::uint8_t kDark = 16;
constexpr std::uint8_t kLight = 235;

int blockSize(int width, int height) {
  int size = (width / kStampBlocksPerRow) & ~1;
  if (size < 4 || size * kRows > height) return 0;
  return size;
}

std::uint64_t checkOf(std::uint64_t time) {
  std::uint64_t check = 0xa5c3;
  for (int shift = 0; shift < 48; shift += 16) check ^= (time >> shift) & 0xffff;
  return check;
}

}  // namespace

bool paintStamp(std::uint8_t* luma, int stride, int width, int height, std::int64_t micros) {
  const int size = blockSize(width, height);
  if (size == 0) return false;
  const std::uint64_t time = static_cast<std::uint64_t>(micros) & kTimeMask;
  const std::uint64_t value = time << 16 | checkOf(time);
  for (int bit = 0; bit < kBits; ++bit) {
    const std::uint8_t shade = (value >> (kBits - 1 - bit)) & 1 ? kLight : kDark;
    const int top = (bit / kStampBlocksPerRow) * size;
    const int left = (bit % kStampBlocksPerRow) * size;
    for (int y = top; y < top + size; ++y) {
      std::uint8_t* row = luma + static_cast<std::ptrdiff_t>(y) * stride + left;
      for (int x = 0; x < size; ++x) row[x] = shade;
    }
  }
  return true;
}

std::optional<std::int64_t> readStamp(const std::uint8_t* luma, int stride, int width, int height) {
  const int size = blockSize(width, height);
  if (size == 0) return std::nullopt;
  // The middle of each block: the edges are where coding smears one block into the next.
  const int margin = size / 4;
  std::uint64_t value = 0;
  for (int bit = 0; bit < kBits; ++bit) {
    const int top = (bit / kStampBlocksPerRow) * size;
    const int left = (bit % kStampBlocksPerRow) * size;
    unsigned sum = 0;
    unsigned count = 0;
    for (int y = top + margin; y < top + size - margin; ++y) {
      const std::uint8_t* row = luma + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = left + margin; x < left + size - margin; ++x, ++count) sum += row[x];
    }
    value = value << 1 | (sum >= 128u * count ? 1u : 0u);
  }
  const std::uint64_t time = value >> 16;
  if ((value & 0xffff) != checkOf(time)) return std::nullopt;
  return static_cast<std::int64_t>(time);
}

std::int64_t stampNow() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::microseconds>(since).count() & static_cast<std::int64_t>(kTimeMask);
}

}  // namespace media
