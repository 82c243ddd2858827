/*
 * Checks how the favorites setting is read against a table of JSON values, and the segment order,
 * starting selection, labels and counter names against fixed cases.
 */
#include "messaging/directory/segments.hpp"

#include <gtest/gtest.h>

namespace messaging::directory {
namespace {

using Order = std::vector<std::string>;

TEST(Segments, TheSettingPutsFavoritesFirstAndSelectsThem) {
  // absent stands for no stored setting: nullptr is passed instead of the value's address, so that
  // case's null setting is never read.
  struct Case {
    boost::json::value setting;
    bool absent;
    bool first;
  };
  const Case cases[] = {
      {nullptr, true, false},        {"true", false, true},  {"TRUE", false, true}, {"True", false, true},
      {"false", false, false},       {"yes", false, false},  {"", false, false},    {true, false, true},
      {boost::json::array{}, false, false},
  };
  for (const auto& c : cases) {
    const bool first = favoritesFirst(c.absent ? nullptr : &c.setting);
    // The serialized setting names the failing case in the message.
    EXPECT_EQ(first, c.first) << boost::json::serialize(c.setting);
  }
  EXPECT_EQ(segmentOrder(true), (Order{"favorites", "personal", "public", "events"}));
  EXPECT_EQ(initialSegment(true), "favorites");
  EXPECT_EQ(segmentOrder(false), (Order{"personal", "public", "events", "favorites"}));
  EXPECT_EQ(initialSegment(false), "personal");
}

TEST(Segments, LabelsCarryTheirLiveCounterUnlessItIsZero) {
  EXPECT_EQ(segmentLabel("personal", 3), "Personal (3)");
  // A zero counter leaves the label bare, with no "(0)".
  EXPECT_EQ(segmentLabel("public", 0), "Public");
  EXPECT_EQ(segmentLabel("events", 12), "Events (12)");
  EXPECT_STREQ(segmentCounter("personal"), "chats_personal");
  EXPECT_STREQ(segmentCounter("public"), "chats_public");
  EXPECT_STREQ(segmentCounter("events"), "chats_events");
  EXPECT_STREQ(segmentCounter("favorites"), "chats_favorite");
}

}  // namespace
}  // namespace messaging::directory
