/*
 * Tests the media link helpers: how a MIME type maps to a media kind, which JSON values count as
 * files under the storage host's public "/files/" location, how an image's display size is read
 * from a stored file name whatever the host, and the base-36 unique ids taken from a clock. The id
 * test drives a manual clock forwards, holds it still and moves it back, to show that ids only
 * ever grow.
 */
#include "files/media_links.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

namespace files {
namespace {

TEST(MediaLinks, MediaTypeFromMimeType) {
  const std::pair<const char*, const char*> cases[] = {
      {"image/png", "image"}, {"video/quicktime", "video"}, {"audio/wav", "audio"},
      {"application/pdf", "file"}, {"", "file"}, {"video/x-image-sequence", "image"},  // image wins
  };
  // The failure message names the MIME type, so a failing case shows which input broke.
  for (const auto& [mime, type] : cases) EXPECT_EQ(mediaTypeOf(mime), type) << mime;
}

TEST(MediaLinks, StoredFileTestNeedsTextUnderTheStoragePublicLocation) {
  const std::string host = "storage.example.com";
  // A link counts only when it is text under the host's "/files/" path; other paths, page-local
  // links, numbers and null all fail.
  EXPECT_TRUE(isStoredFile(boost::json::value("https://storage.example.com/files/a.png"), host));
  EXPECT_FALSE(isStoredFile(boost::json::value("https://storage.example.com/other/a.png"), host));
  EXPECT_FALSE(isStoredFile(boost::json::value("blob:local/123"), host));
  EXPECT_FALSE(isStoredFile(boost::json::value(12), host));
  EXPECT_FALSE(isStoredFile(boost::json::value(nullptr), host));
}

TEST(MediaLinks, ImageSizeFromStoredNamesOnAnyHost) {
  struct Case {
    const char* link;
    const char* host;
    format::MediaSize size;
  };
  // The size comes from the two numbers in the stored name, so the same name gives the same size
  // on any host: 600.800 gives 400px by 300px and 300.200 gives 200px by 300px. A name without the
  // numbers, or a link that is not https, gives an empty size.
  const Case cases[] = {
      {"https://storage.example.com/files/cat.600.800.png", "storage.example.com", {"400px", "300px"}},
      {"https://127.0.0.1:4431/files/cat.600.800.png", "127.0.0.1:4431", {"400px", "300px"}},
      {"https://127.0.0.1:4431/files/cat.300.200.jpg", "127.0.0.1:4431", {"200px", "300px"}},
      {"https://127.0.0.1:4431/files/notes.pdf", "127.0.0.1:4431", {"", ""}},
      // Not a stored link: read whole, as the service's own host would be.
      {"https://a.b.c/files/cat.300.200.jpg", "127.0.0.1:4431", {"200px", "300px"}},
      {"blob:preview", "127.0.0.1:4431", {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(imageSize(c.link, c.host), c.size) << c.link;
}

// Base 36 uses digits then letters: 35 is the last one-character id ("z") and 36 rolls over to
// "10".
TEST(MediaLinks, UniqueIdsAreBase36MillisAndStrictlyIncreasing) {
  EXPECT_EQ(toBase36(0), "0");
  EXPECT_EQ(toBase36(35), "z");
  EXPECT_EQ(toBase36(36), "10");
  boost::asio::io_context context;
  // Far in the future, so that ids other tests of this run handed out lie behind it.
  base::ManualClock clock(context, base::Clock::WallTime{std::chrono::milliseconds(4'000'000'000'000)});
  auto first = uniqueId(clock);
  EXPECT_EQ(first, toBase36(4'000'000'000'000));
  auto second = uniqueId(clock);  // the clock stood still
  // With the clock unchanged, the next id is one millisecond past the last one handed out.
  EXPECT_EQ(second, toBase36(4'000'000'000'001));
  clock.setWallNow(base::Clock::WallTime{std::chrono::milliseconds(4'000'000'000'100)});
  EXPECT_EQ(uniqueId(clock), toBase36(4'000'000'000'100));
  // A clock going backwards still never repeats.
  clock.setWallNow(base::Clock::WallTime{std::chrono::milliseconds(3'000'000'000'000)});
  // Going back to an earlier time still gives one more than the last id (…100 then …101), never
  // the clock's own value.
  EXPECT_EQ(uniqueId(clock), toBase36(4'000'000'000'101));
}

}  // namespace
}  // namespace files
