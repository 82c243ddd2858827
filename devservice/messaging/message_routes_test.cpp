// What the double counts as an edit of a message.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "devservice/messaging/messaging.hpp"

namespace devservice {
namespace {

// Checks onlyFinishesUploads against a stored content with one still-uploading image and one
// finished video. An upload that fills in its link, status and poster should not count as an edit.
// Changed text, a changed link on an already finished item, a removed item or an added field
// should count.
TEST(MessageUpdates, OnlyAnUploadFillingInItsLinkIsNotAnEdit) {
  // Item b is already finished, so only item a may gain fields without counting as an edit.
  const auto before = boost::json::parse(R"({"text": "look", "media": [
      {"id": "a", "type": "image", "status": "uploading"},
      {"id": "b", "type": "video", "status": "upload", "url": "https://s/b.mp4"}]})").as_object();
  struct Case {
    const char* name;
    const char* after;
    bool onlyUploads;
  };
  const Case cases[] = {
      {"the same content", R"({"text": "look", "media": [{"id": "a", "type": "image", "status": "uploading"},
          {"id": "b", "type": "video", "status": "upload", "url": "https://s/b.mp4"}]})", true},
      {"an upload finished", R"({"text": "look", "media": [
          {"id": "a", "type": "image", "status": "upload", "url": "https://s/a.1.2.png", "poster": "p"},
          {"id": "b", "type": "video", "status": "upload", "url": "https://s/b.mp4"}]})", true},
      {"another text", R"({"text": "looked", "media": [{"id": "a", "type": "image", "status": "uploading"},
          {"id": "b", "type": "video", "status": "upload", "url": "https://s/b.mp4"}]})", false},
      {"a finished item's link changed", R"({"text": "look", "media": [{"id": "a", "type": "image", "status": "uploading"},
          {"id": "b", "type": "video", "status": "upload", "url": "https://s/other.mp4"}]})", false},
      {"an item removed", R"({"text": "look", "media": [{"id": "a", "type": "image", "status": "uploading"}]})", false},
      {"a quote added", R"({"text": "look", "quote_text": "q", "media": [{"id": "a", "type": "image", "status": "uploading"},
          {"id": "b", "type": "video", "status": "upload", "url": "https://s/b.mp4"}]})", false},
  };
  for (const auto& c : cases) {
    // Names the failing case in the output, since every case runs through the same assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(onlyFinishesUploads(before, boost::json::parse(c.after).as_object()), c.onlyUploads);
  }
}

}  // namespace
}  // namespace devservice
