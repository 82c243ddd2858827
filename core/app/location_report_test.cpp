/*
 * Checks, case by case, the JSON body that locationReportFor gives for a full path: which type the
 * path selects and which piece holds the id.
 */
#include "core/app/location_report.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

namespace app {
namespace {

TEST(LocationReport, ThePathDecidesTheTypeAndWhichPieceHoldsTheId) {
  struct Case {
    const char* fullPath;
    const char* body;
  };
  // "/blogs/blog/5/post/7" contains "/blog/" but also "/post/", so the blog branch is skipped and
  // piece 6 gives 7. "12abc" keeps only its leading digits, and the 23-digit id fails from_chars,
  // which leaves the type alone.
  const Case cases[] = {
      {"/chats/chat/12", R"({"type":"chat","type_id":12})"},
      {"/chats/chat/12/details?tab=polls", R"({"type":"chat","type_id":12})"},
      {"/chats/chat/12abc", R"({"type":"chat","type_id":12})"},
      {"/blogs/blog/5", R"({"type":"blog","type_id":5})"},
      {"/blogs/blog/5/details", R"({"type":"blog","type_id":5})"},
      {"/blogs/blog/5/post/7", R"({"type":"post","type_id":7})"},
      {"/blogs/blog/5/post/7/edit", R"({"type":"post","type_id":7})"},
      {"/calls/call?from=bob", R"({"type":"call","call_user":"bob"})"},
      {"/calls/call?from=b%C3%B6b&x=1", R"({"type":"call","call_user":"böb"})"},
      {"/calls/call", R"({"type":"all"})"},
      {"/calls", R"({"type":"all"})"},
      {"/timeline", R"({"type":"all"})"},
      // No number where the id belongs: the type alone.
      {"/chats/chat/general", R"({"type":"chat"})"},
      {"/chats/chat/99999999999999999999999", R"({"type":"chat"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(boost::json::serialize(locationReportFor(c.fullPath).args()), c.body) << c.fullPath;
}

}  // namespace
}  // namespace app
