/*
 * Checks every lenient reader against one table of field values; each row gives the expected text,
 * optionalText, number and flag. It also checks that field and objectField find only present,
 * non-null values of the right kind.
 */
#include "core/lenient/json.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace lenient {
namespace {

// Each case is the JSON text of the field "f"; "missing" leaves the field out of the record.
struct Case {
  const char* json;
  const char* text;
  std::optional<std::string> optionalText;
  // Expected result of optionalNumber; number with fallback 42 is checked against this value, or
  // 42 when it is empty.
  std::optional<std::int64_t> number;
  bool flag;
};

boost::json::object recordWith(const char* json) {
  // An empty object, so if_contains answers nullptr for "f".
  if (std::string_view(json) == "missing") return {};
  return {{"f", boost::json::parse(json)}};
}

TEST(LenientJson, EveryReaderAnswersAFallbackForAnOddField) {
  // The rows show where readers differ: the text "1" gives number 1 but flag false, while the
  // number 1.5 gives text "", number 1 and flag true.
  const Case cases[] = {
      {"missing", "", std::nullopt, std::nullopt, false},
      {"null", "", std::nullopt, std::nullopt, false},
      {"\"abc\"", "abc", "abc", std::nullopt, false},
      {"\"\"", "", "", std::nullopt, false},
      {"\"12\"", "12", "12", 12, false},
      {"\"-7\"", "-7", "-7", -7, false},
      {"\"12 \"", "12 ", "12 ", std::nullopt, false},
      {"\"1.5\"", "1.5", "1.5", std::nullopt, false},
      {"\"TRUE\"", "TRUE", "TRUE", std::nullopt, true},
      {"\"true \"", "true ", "true ", std::nullopt, false},
      {"\"1\"", "1", "1", 1, false},
      {"12", "12", std::nullopt, 12, true},
      {"0", "0", std::nullopt, 0, false},
      {"-3", "-3", std::nullopt, -3, true},
      {"12.0", "12", std::nullopt, 12, true},
      {"1.5", "", std::nullopt, 1, true},
      {"-1.5", "", std::nullopt, -1, true},
      {"0.0", "0", std::nullopt, 0, false},
      {"1e300", "", std::nullopt, std::nullopt, true},
      {"9223372036854775807", "9223372036854775807", std::nullopt, INT64_MAX, true},
      {"18446744073709551615", "18446744073709551615", std::nullopt, std::nullopt, true},
      {"true", "", std::nullopt, std::nullopt, true},
      {"false", "", std::nullopt, std::nullopt, false},
      {"{}", "", std::nullopt, std::nullopt, false},
      {"[1]", "", std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto record = recordWith(c.json);
    EXPECT_EQ(text(record, "f"), c.text) << c.json;
    EXPECT_EQ(optionalText(record, "f"), c.optionalText) << c.json;
    EXPECT_EQ(optionalNumber(record.if_contains("f")), c.number) << c.json;
    // No row expects 42 as a number, so a reader that wrongly falls back shows up.
    EXPECT_EQ(number(record, "f", 42), c.number.value_or(42)) << c.json;
    EXPECT_EQ(flag(record, "f"), c.flag) << c.json;
  }
}

TEST(LenientJson, FieldsAreFoundOnlyWhenPresentAndNotNull) {
  // One record with a null, an object, a text and an array field, so each kind is tried against
  // both lookups.
  const auto record = boost::json::parse(R"({"n": null, "o": {"a": 1}, "s": "x", "a": []})").as_object();
  EXPECT_EQ(field(record, "n"), nullptr);
  EXPECT_EQ(field(record, "missing"), nullptr);
  ASSERT_NE(field(record, "s"), nullptr);
  EXPECT_EQ(field(record, "s")->as_string(), "x");
  ASSERT_NE(objectField(record, "o"), nullptr);
  EXPECT_TRUE(objectField(record, "o")->contains("a"));
  // A text, an array and a null all answer nullptr from objectField.
  EXPECT_EQ(objectField(record, "s"), nullptr);
  EXPECT_EQ(objectField(record, "a"), nullptr);
  EXPECT_EQ(objectField(record, "n"), nullptr);
}

}  // namespace
}  // namespace lenient
