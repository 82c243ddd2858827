/*
 * Tests redactSecrets on plain texts and withoutTokens on nested JSON, including the order of
 * replacement and non-finite numbers.
 */
#include "core/log/token_redaction.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace logging {
namespace {

TEST(RedactSecrets, ReplacesEveryOccurrenceOfEveryKnownToken) {
  struct Case {
    const char* text;
    std::vector<std::string> secrets;
    const char* expected;
  };
  const Case cases[] = {
      {"Bearer abc.def", {"abc.def"}, "Bearer [token removed]"},
      {"abcabc-abc", {"abc"}, "[token removed][token removed]-[token removed]"},
      {"a=abc1 r=xyz2", {"abc1", "xyz2"}, "a=[token removed] r=[token removed]"},
      // A token that contains another is removed whole, whatever order they come in.
      {"[abcdef]", {"abc", "abcdef"}, "[[token removed]]"},
      {"keep this", {"", "absent"}, "keep this"},
      {"", {"abc"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(redactSecrets(c.text, c.secrets), c.expected);
  }
}

TEST(WithoutTokens, DropsTokenKeysAtAnyDepthAndRedactsTextsAndKeys) {
  // Covers token keys at the top, inside array elements and deeper objects, a token used as a key,
  // and untouched number, bool and null values.
  const auto value = boost::json::parse(R"({
    "access_token": "T1", "refresh_token": "T2",
    "list": [{"refresh_token": "T2", "id": 1}, ["T1", {"deeper": {"access_token": "T1"}}]],
    "T1": "key holding a token", "count": 3, "ok": true, "none": null
  })");
  const auto clean = withoutTokens(value, {"T1", "T2"});
  EXPECT_EQ(boost::json::serialize(clean),
            R"({"list":[{"id":1},["[token removed]",{"deeper":{}}]],"[token removed]":"key holding a token",)"
            R"("count":3,"ok":true,"none":null})");
}

TEST(WithoutTokens, WritesNumbersJsonCannotHoldAsNull) {
  const boost::json::value value = {{"nan", std::nan("")}, {"inf", HUGE_VAL}, {"pi", 3.5}};
  // boost::json writes the double 3.5 as "3.5E0".
  EXPECT_EQ(boost::json::serialize(withoutTokens(value, {})), R"({"nan":null,"inf":null,"pi":3.5E0})");
}

}  // namespace
}  // namespace logging
