/*
 * Tests the store's text encodings: Base64 against the standard examples and in random round
 * trips, rejection of text no encoder writes, hex in either case, and UTF-8 validity at the edges
 * of each byte range.
 */
#include "core/store/encoding.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/base/random.hpp"

namespace store::encoding {
namespace {

// Views the text's bytes as uint8_t without copying them.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Base64, MatchesTheStandardExamplesBothWays) {
  // Lengths 0 to 6 cover each remainder modulo three, and "\xff\xfe\xfd" reaches the last
  // characters of the alphabet, "/".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"},
  };
  for (auto [plain, encoded] : cases) {
    SCOPED_TRACE(encoded);
    std::string out;
    appendBase64(out, bytesOf(plain));
    EXPECT_EQ(out, encoded);
    // Starting from "stale" checks that decoding replaces `out` rather than appending to it.
    std::string decoded = "stale";
    ASSERT_TRUE(decodeBase64(encoded, decoded));
    EXPECT_EQ(decoded, plain);
  }
}

// Sizes 0 to 69 pass through every remainder and both the six-byte word loop and the three-byte
// loop of appendBase64; the fixed seed makes a failure repeatable.
TEST(Base64, RoundTripsEveryRemainderOfRandomBytes) {
  base::SeededRandom random(11);
  for (std::size_t size = 0; size < 70; ++size) {
    std::vector<std::uint8_t> bytes(size);
    random.fill(bytes);
    std::string encoded;
    appendBase64(encoded, bytes);
    std::string decoded;
    ASSERT_TRUE(decodeBase64(encoded, decoded)) << size;
    EXPECT_EQ(std::vector<std::uint8_t>(decoded.begin(), decoded.end()), bytes);
  }
}

TEST(Base64, RejectsWhatNoEncoderWrites) {
  // "Zh==" is rejected for its padding bits: h is 33, whose low four bits 0001 land in the bits
  // the "==" stands for, while "Zg==" has them zero; "-_" is the URL-safe alphabet, not the
  // standard one.
  for (std::string_view text : {"Zg=", "Zg", "Zg=a", "Z===", "====", "Zh==", "Zm9=", "Zm9v!mFy", "Zm9v Zg==",
                                "Zm=v", "Zm9vYmFy-_=="}) {
    SCOPED_TRACE(text);
    std::string out;
    EXPECT_FALSE(decodeBase64(text, out));
  }
}

TEST(Hex, DecodesEitherCaseAndRejectsTheRest) {
  // Two output bytes, so exactly four digits are accepted.
  std::uint8_t out[2] = {};
  EXPECT_TRUE(decodeHex("aB0f", out));
  EXPECT_EQ(out[0], 0xab);
  EXPECT_EQ(out[1], 0x0f);
  // Wrong lengths (three, five and zero digits), a 'g' and a leading space must all fail.
  for (std::string_view text : {"ab0", "ab0ff", "ag0f", " b0f", ""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(decodeHex(text, out));
  }
  std::string written;
  appendHex(written, out);
  // Written back in lower case, although it was decoded from "aB0f".
  EXPECT_EQ(written, "ab0f");
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"plain ascii longer than one word", true},
      {"Zoë Ångström Москва 日本語 👀", true},
      {"\xf4\x8f\xbf\xbf", true},                   // U+10FFFF
      {"\xef\xbf\xbf\xf0\x90\x80\x80", true},       // U+FFFF, U+10000
      {"\xed\x9f\xbf\xee\x80\x80", true},           // U+D7FF, U+E000: either side of the surrogates
      {"\xc1\xbf", false},                          // overlong, two bytes at the top of the range
      {"\xf0\x8f\xbf\xbf", false},                  // overlong, four bytes
      {"\xf5\x80\x80\x80", false},                  // a lead that can only go past U+10FFFF
      {"\xc3\x28", false},                          // lead without its continuation
      {"\x80", false},                              // continuation without a lead
      {"\xc0\xaf", false},                          // overlong "/"
      {"\xe0\x80\xaf", false},                      // overlong, three bytes
      {"\xed\xa0\x80", false},                      // a surrogate
      {"\xf4\x90\x80\x80", false},                  // past U+10FFFF
      {"\xe2\x82", false},                          // cut short
      {"\xff", false},
      {"sixteen ascii ok\xe2\x82 then more", false},  // bad byte after an all-ASCII word
  };
  // The last case's 16 ASCII bytes are two words skipped by the eight-byte test before the
  // cut-short sequence is reached.
  for (auto [text, valid] : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    EXPECT_EQ(isValidUtf8(text), valid);
  }
}

}  // namespace
}  // namespace store::encoding
