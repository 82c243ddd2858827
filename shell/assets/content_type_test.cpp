/*
 * Checks contentTypeFor against tables of path, bytes and expected type. Media signatures win over
 * any extension, and other files go by a case-insensitive extension. Near-miss signatures fall
 * through to the extension, and an SVG name always wins over the content.
 */
#include "shell/assets/content_type.hpp"

#include <gtest/gtest.h>

#include <string>

namespace assets {
namespace {

using namespace std::string_literals;

// bytes is a std::string built with the s suffix, so the zero bytes inside the mp4 and icon
// signatures are kept.
struct Case {
  const char* path;
  std::string bytes;
  const char* expected;
};

TEST(ContentType, MediaIsKnownByItsLeadingBytesWhateverItsName) {
  const Case cases[] = {
      {"/images/a.txt", "\x89PNG\r\n\x1a\n...."s, "image/png"},
      {"/images/a.js", "\xff\xd8\xff\xe0...."s, "image/jpeg"},
      {"/images/a", "GIF89a...."s, "image/gif"},
      {"/images/a.css", "GIF87a...."s, "image/gif"},
      {"/images/a.bin", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"/images/onboarding/did.webm", "\x1a\x45\xdf\xa3...."s, "video/webm"},
      {"/images/onboarding/did.html", "\x1a\x45\xdf\xa3...."s, "video/webm"},
      {"/images/clip.json", "\0\0\0 ftypisom"s, "video/mp4"},
      {"/favicon/icon.png", "\0\0\x01\0\x01\0"s, "image/vnd.microsoft.icon"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE tags a failure with the path, since every case runs under the same expectation.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(contentTypeFor(c.path, c.bytes), c.expected);
  }
}

// "/folder.js/file" gives octet-stream because only the last path component supplies the
// extension; the empty file still gets text/css because no signature can match zero bytes.
TEST(ContentType, OtherFilesAreKnownByTheirExtension) {
  const Case cases[] = {
      {"/assets/app.css", "body{}", "text/css"},
      {"/data/list.csv", "a,b", "text/csv"},
      {"/index.html", "<!doctype html>", "text/html"},
      {"/favicon/favicon.ico", "not an icon", "image/vnd.microsoft.icon"},
      {"/assets/chunk.js", "export{}", "text/javascript"},
      {"/manifest.json", "{}", "application/json"},
      {"/data/site.jsonld", "{}", "application/ld+json"},
      {"/images/clip.mp4", "not a video", "video/mp4"},
      {"/docs/terms.rtf", "{\\rtf1}", "application/rtf"},
      {"/images/logo-pic.svg", "<svg/>", "image/svg+xml"},
      {"/v.txt", "2.2.15", "text/plain"},
      {"/assets/APP.JS", "export{}", "text/javascript"},
      {"/site.webmanifest", "{}", "application/octet-stream"},
      {"/LICENSE", "text", "application/octet-stream"},
      {"/folder.js/file", "text", "application/octet-stream"},
      {"/styles/dark-theme.css", "", "text/css"},
      // too short or only similar to a media signature
      {"/short.txt", "\x89PN"s, "text/plain"},
      {"/sound.txt", "RIFF\x10\0\0\0WAVEfmt "s, "text/plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(contentTypeFor(c.path, c.bytes), c.expected);
  }
}

// The second case shows the extension is lowercased before the svg check, so "a.SVG" also skips
// sniffing.
TEST(ContentType, SvgIsNeverSniffed) {
  EXPECT_EQ(contentTypeFor("/images/a.svg", "\x89PNG\r\n\x1a\n...."s), "image/svg+xml");
  EXPECT_EQ(contentTypeFor("/images/a.SVG", "\x1a\x45\xdf\xa3...."s), "image/svg+xml");
}

}  // namespace
}  // namespace assets
