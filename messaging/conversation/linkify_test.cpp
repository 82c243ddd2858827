/*
 * Checks Linkify against a table of inputs and the plain and link pieces expected from each,
 * covering the three link forms, trailing punctuation, markup left as text and empty input, then
 * times it on a mebibyte holding no link to show the split stays linear.
 */
#include "messaging/conversation/linkify.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace messaging::conversation {
namespace {

using Pieces = std::vector<TextPiece>;

TEST(Linkify, FindsTheThreeFormsAndKeepsEverythingElsePlain) {
  struct Case {
    const char* text;
    Pieces pieces;
  } cases[] = {
      {"plain words", {{"plain words", ""}}},
      {"go to example.com now", {{"go to ", ""}, {"example.com", "http://example.com"}, {" now", ""}}},
      {"https://a.test/x?y=1.", {{"https://a.test/x?y=1", "https://a.test/x?y=1"}, {".", ""}}},
      {"HTTP://A.TEST", {{"HTTP://A.TEST", "HTTP://A.TEST"}}},
      {"ftp://files.test/a, file:///tmp/b",
       {{"ftp://files.test/a", "ftp://files.test/a"}, {", ", ""}, {"file:///tmp/b", "file:///tmp/b"}}},
      {"see www.test.org!", {{"see ", ""}, {"www.test.org", "http://www.test.org"}, {"!", ""}}},
      {"<a href=\"x.com\">hi</a>", {{"<a href=\"", ""}, {"x.com", "http://x.com"}, {"\">hi</a>", ""}}},
      {"<script>alert(1)</script>", {{"<script>alert(1)</script>", ""}}},
      // Endings of one or more than four letters, or followed by a digit, make no name.
      {"a.b and a.abcde and a.co1", {{"a.b and a.abcde and a.co1", ""}}},
      {"mail bob@site.info", {{"mail ", ""}, {"bob@site.info", "http://bob@site.info"}}},
      {"http:// alone", {{"http:// alone", ""}}},
      {"", {}},
  };
  // Each case lists pieces in order with an empty href for plain text; a trailing period or comma
  // stays outside the link, and the input is printed on failure.
  for (const auto& c : cases) EXPECT_EQ(Linkify(c.text), c.pieces) << c.text;
}

TEST(Linkify, AMebibyteOfAddressCharactersIsSplitInOnePass) {
  // All 'a' with no dot is one run that matches nowhere, so every starting place is tried;
  // re-scanning the run at each place would make this quadratic.
  std::string text(1 << 20, 'a');
  const auto start = std::chrono::steady_clock::now();
  auto pieces = Linkify(text);
  const auto spent = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].text.size(), text.size());
  // Trying every place against the whole run would take minutes; one pass takes milliseconds.
  EXPECT_LT(spent, std::chrono::seconds(5));
}

}  // namespace
}  // namespace messaging::conversation
