/*
 * Checks chatIdText against a table of JSON inputs: number, text and whole float forms agree,
 * while everything else gives "".
 */
#include "messaging/chat_id.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace messaging {
namespace {

TEST(ChatIdText, NumbersAndTextNameTheSameChat) {
  struct Case {
    const char* json;
    const char* text;
  };
  // 18446744073709551615 is the largest unsigned 64-bit value; it must keep every digit.
  const Case cases[] = {
      {"12", "12"}, {"\"12\"", "12"}, {"12.0", "12"}, {"-3", "-3"}, {"18446744073709551615", "18446744073709551615"},
      {"\"1\"", "1"}, {"1.5", ""}, {"null", ""}, {"{}", ""}, {"[1]", ""}, {"true", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chatIdText(boost::json::parse(c.json)), c.text) << c.json;
  }
}

}  // namespace
}  // namespace messaging
