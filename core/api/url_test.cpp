/*
 * Checks that path expansion escapes outside values into one segment and refuses values that
 * cannot be one, that queries drop nulls and repeat list items, and that endpoints read host and
 * port.
 */
#include "core/api/url.hpp"

#include <gtest/gtest.h>

#include "core/api/request_error.hpp"

namespace api {
namespace {

TEST(ExpandPath, OutsideInputStaysOneSegment) {
  struct Case {
    boost::json::value id;
    const char* path;
  };
  // "/" must come out as %2F, "?" as %3F, "%" as %25, and each non-ASCII byte of "é ü" as its own
  // %XX, with the space as %20.
  const Case cases[] = {
      {42, "/chats/v1/chat/42/join/"},
      {"a/b", "/chats/v1/chat/a%2Fb/join/"},
      {"../../account/v1/delete", "/chats/v1/chat/..%2F..%2Faccount%2Fv1%2Fdelete/join/"},
      {"x?admin=1#f", "/chats/v1/chat/x%3Fadmin%3D1%23f/join/"},
      {"100%", "/chats/v1/chat/100%25/join/"},
      {"é ü", "/chats/v1/chat/%C3%A9%20%C3%BC/join/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expandPath("/chats/v1/chat/{chat_id}/join/", {{"chat_id", c.id}}), c.path);
  }
}

TEST(ExpandPath, RefusesArgumentsThatCannotBeASegment) {
  // Null, empty and dot values each throw, and so does an argument absent from the object.
  const boost::json::value bad[] = {nullptr, "", ".", ".."};
  for (const auto& value : bad) {
    EXPECT_THROW(expandPath("/chats/v1/chat/{chat_id}/join/", {{"chat_id", value}}), RequestError) << value;
  }
  EXPECT_THROW(expandPath("/chats/v1/chat/{chat_id}/join/", {}), RequestError);
}

TEST(EncodeQuery, LeavesOutNullsAndRepeatsListItems) {
  // The null "tag" leaves no pair, and the list "ids" gives two escaped "ids[]" pairs in its
  // place, keeping field order.
  boost::json::object fields{{"search_term", "a&b=c"}, {"page", 2}, {"tag", nullptr}, {"ids", {1, 2}}, {"is_public", true}};
  EXPECT_EQ(encodeQuery(fields), "search_term=a%26b%3Dc&page=2&ids%5B%5D=1&ids%5B%5D=2&is_public=true");
}

TEST(ParseEndpoint, ReadsHostAndPort) {
  EXPECT_EQ(parseEndpoint("api.example.org").key(), "api.example.org:443");
  EXPECT_EQ(parseEndpoint("api.example.org").hostHeader(), "api.example.org");
  EXPECT_EQ(parseEndpoint("127.0.0.1:8443").hostHeader(), "127.0.0.1:8443");
  EXPECT_TRUE(parseEndpoint("127.0.0.1:8443").isIpAddress());
  EXPECT_FALSE(parseEndpoint("localhost").isIpAddress());
  // A zero port and a non-numeric port both throw.
  EXPECT_THROW(parseEndpoint("host:0"), RequestError);
  EXPECT_THROW(parseEndpoint("host:http"), RequestError);
}

}  // namespace
}  // namespace api
