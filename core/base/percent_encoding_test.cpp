/*
 * Checks percentDecode against valid, malformed and edge inputs.
 */
#include "core/base/percent_encoding.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(PercentDecode, DecodesEscapesAndKeepsMalformedOnesAsWritten) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // One pass only: "%25%32%30" gives "%20", "+" stays "+" rather than becoming a space, and "%00"
  // yields a real zero byte.
  const Case cases[] = {
      {"a%20b", "a b"},    {"%2F%2f", "//"}, {"%41", "A"},    {"end%", "end%"},   {"end%4", "end%4"},
      {"%zz1", "%zz1"},    {"%4g", "%4g"},   {"100%", "100%"}, {"+", "+"},        {"%25%32%30", "%20"},
      {"%E2%82%AC", "\xE2\x82\xAC"},        {"%00x", std::string_view("\0x", 2)}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace base
