/*
 * Checks the scaled display sizes for wide, narrow and exactly 400-wide images. It also checks
 * that names whose size parts are missing, empty, signed, non-numeric or too long keep the natural
 * size. Finally it checks formatBytes across unit boundaries.
 */
#include "core/format/media_size.hpp"

#include <gtest/gtest.h>

namespace format {
namespace {

TEST(FormatMediaWidthHeight, ScalesWideImagesDownTo400Pixels) {
  struct Case {
    const char* name;
    MediaSize size;
  };
  // 999999999 by 999999999 is the largest accepted size, and it still scales without overflow to
  // 400 by 400.
  const Case cases[] = {
      {"ab.cd.ef.600.800", {"400px", "300px"}},
      {"ab.cd.ef.300.200.jpg", {"200px", "300px"}},
      {"ab.cd.ef.400.400.png", {"400px", "400px"}},
      {"ab.cd.ef.1.401.png", {"400px", "1px"}},
      {"ab.cd.ef.3.800.png", {"400px", "2px"}},  // 1.5 rounds up
      {"ab.cd.ef.1000.3000.png", {"400px", "133px"}},
      {"ab.cd.ef.999999999.999999999.png", {"400px", "400px"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatMediaWidthHeight(c.name), c.size);
  }
}

TEST(FormatMediaWidthHeight, KeepsTheNaturalSizeWithoutUsableSizeParts) {
  // A ten-digit width is over the nine-digit limit, and a width carrying style text must never
  // reach the style attribute.
  const char* names[] = {
      "photo.jpg",
      "ab.cd.ef.600",
      "",
      "ab.cd.ef.600.abc.png",
      "ab.cd.ef..800.png",
      "ab.cd.ef.600.80;color:red.png",
      "ab.cd.ef.-600.800.png",
      "ab.cd.ef.600.1234567890.png",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(formatMediaWidthHeight(name), MediaSize{});
  }
}

TEST(FormatBytes, WritesThreeDecimalsInTheLargestUnitUpToGb) {
  const std::pair<std::optional<std::int64_t>, const char*> cases[] = {
      {std::nullopt, "0 bytes"},
      {0, "0 bytes"},
      {1, "1.000 bytes"},
      {500, "500.000 bytes"},
      {1023, "1023.000 bytes"},
      {1024, "1.000 KB"},
      {1536, "1.500 KB"},
      {2097152, "2.000 MB"},
      {1073741824, "1.000 GB"},
      {5LL * 1024 * 1024 * 1024 * 1024, "5120.000 GB"},  // GB is the last unit
  };
  // The byte count is printed with each failure, with -1 standing for none.
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatBytes(bytes), text) << bytes.value_or(-1);
}

}  // namespace
}  // namespace format
