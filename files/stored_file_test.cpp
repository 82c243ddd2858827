/*
 * Checks that a list with a non-record element and oddly typed fields still yields its readable
 * records and keeps unknown fields.
 */
#include "files/stored_file.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace files {
namespace {

TEST(StoredFile, ReadsListsLenientlyAndKeepsUnknownFields) {
  auto list = boost::json::parse(R"([
    {"id": 17, "filename": "a.pdf", "link": "https://s/files/a.pdf", "size": "2048", "creation_date": 1700000000,
     "expire_date": "9999-12-31T23:59:59.999999", "owner": "alice"},
    "not a record",
    {"id": "x1", "filename": null, "size": {"odd": true}}
  ])");
  auto files = storedFilesFrom(list);
  ASSERT_EQ(files.size(), 2u);
  // The numeric id 17 is read as the text "17".
  EXPECT_EQ(files[0].id, "17");
  // A size given as the string "2048" is read as the number 2048.
  EXPECT_EQ(files[0].size, 2048);
  EXPECT_EQ(files[0].creation_date, 1700000000);
  EXPECT_TRUE(files[0].neverExpires());
  EXPECT_EQ(files[0].toJson().at("owner"), "alice");
  EXPECT_EQ(files[1].id, "x1");
  // A null filename falls back to the empty string, and an object-valued size falls back to 0.
  EXPECT_EQ(files[1].filename, "");
  EXPECT_EQ(files[1].size, 0);
  EXPECT_FALSE(files[1].neverExpires());
  // An object answer, not an array, yields no files.
  EXPECT_TRUE(storedFilesFrom(boost::json::parse(R"({"detail": "nope"})")).empty());
}

}  // namespace
}  // namespace files
