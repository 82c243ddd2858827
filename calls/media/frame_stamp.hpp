#pragma once

#include <cstdint>
#include <optional>

namespace media {

// A time stamp written into the picture itself, so that a frame's trip from one engine's test
// source to the other engine's decoder can be timed, whatever the media stack does to the
// frame's own times. 48 bits of microseconds and a 16-bit check sit as black and white blocks in
// the two top rows of blocks of the luma plane, large enough to survive lossy coding.
inline constexpr int kStampBlocksPerRow = 32;

// False when the picture is too small to carry a stamp.
bool paintStamp(std::uint8_t* luma, int stride, int width, int height, std::int64_t micros);

// The stamp of a picture, or nothing when it carries none (the check does not match).
std::optional<std::int64_t> readStamp(const std::uint8_t* luma, int stride, int width, int height);

// Microseconds of the steady clock, the one stamps are written with (shared by every process on
// the machine).
std::int64_t stampNow();

}  // namespace media
