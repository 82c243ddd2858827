/*
 * Tests AssetTable over packs built by pack(). The fixture compresses the sample files at quality
 * 5, keeps the entries vector as a member because the table borrows it, and serves from the pack's
 * blob. The cases cover path resolution, percent decoding, the fallbacks, content types by name
 * and by bytes, exact lookups, large files, a table with no index, entries outside the blob,
 * damaged streams and the table built into the executable.
 */
#include "shell/assets/asset_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "shell/assets/asset_pack.hpp"

namespace assets {
namespace {

using namespace std::string_literals;

const std::string kIndexHtml = "<!doctype html><div id=\"app\"></div>";
// The s suffix keeps the embedded zero bytes; a plain C string would end at the first one.
const std::string kPngBytes = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
const std::string kWebmBytes = "\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01webm"s;

// The names include a blank, a literal percent, a trailing percent, an empty file and bytes that
// disagree with their extension.
std::map<std::string, std::string> sampleFiles() {
  return {
      {"/index.html", kIndexHtml},
      {"/assets/chunk-a1.js", "export const answer = 42;"},
      {"/v.txt", "2.2.15"},
      {"/about.html", "about page"},
      {"/docs/index.html", "docs index"},
      {"/a b.txt", "with a blank"},
      {"/x%zz.txt", "literal percent"},
      {"/end%", "trailing percent"},
      {"/styles/empty.css", ""},
      {"/images/png-bytes.svg", kPngBytes + "<svg/>"},
      {"/images/really-a-png.txt", kPngBytes},
      {"/images/onboarding/intro.bin", kWebmBytes},
  };
}

class AssetTableTest : public ::testing::Test {
 protected:
  // Members initialize in declaration order, so the pack exists before its entries are taken and
  // both exist before the table borrows them.
  Pack pack_ = pack(sampleFiles(), 5);
  std::vector<AssetEntry> entries_ = pack_.entries();
  AssetTable table_{entries_, {reinterpret_cast<const unsigned char*>(pack_.blob.data()), pack_.blob.size()}};
};

struct Case {
  const char* request;
  std::string body;
  const char* contentType;
};

TEST_F(AssetTableTest, AnswersEveryRequestPathWithTheFileItResolvesTo) {
  // "/%" and "/v.txt%2" stay undecoded, match no file and fall back to the index; "/end%" matches
  // but has no known extension, so it is served as octet-stream.
  const Case cases[] = {
      {"/", kIndexHtml, "text/html"},
      {"", kIndexHtml, "text/html"},
      {"/login", kIndexHtml, "text/html"},
      {"/chats/chat/12", kIndexHtml, "text/html"},
      {"/onboarding/welcome", kIndexHtml, "text/html"},
      {"/assets/chunk-a1.js", "export const answer = 42;", "text/javascript"},
      {"/v.txt", "2.2.15", "text/plain"},
      {"v.txt", "2.2.15", "text/plain"},
      // percent-decoding comes before the lookup
      {"/v%2Etxt", "2.2.15", "text/plain"},
      {"/v%2etxt", "2.2.15", "text/plain"},
      {"/a%20b.txt", "with a blank", "text/plain"},
      // a malformed sequence stays as written
      {"/x%zz.txt", "literal percent", "text/plain"},
      {"/end%", "trailing percent", "application/octet-stream"},
      {"/%", kIndexHtml, "text/html"},
      {"/v.txt%2", kIndexHtml, "text/html"},
      // one trailing "/" is dropped, not two
      {"/v.txt/", "2.2.15", "text/plain"},
      {"/v.txt//", kIndexHtml, "text/html"},
      // then path + ".html", then path + "/index.html"
      {"/about", "about page", "text/html"},
      {"/docs", "docs index", "text/html"},
      {"/docs/", "docs index", "text/html"},
      {"/styles/empty.css", "", "text/css"},
      {"/images/png-bytes.svg", kPngBytes + "<svg/>", "image/svg+xml"},
      {"/images/really-a-png.txt", kPngBytes, "image/png"},
      {"/images/onboarding/intro.bin", kWebmBytes, "video/webm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    Response response = table_.respond(c.request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.contentType, c.contentType);
  }
}

TEST_F(AssetTableTest, FileLooksUpExactKeysOnly) {
  EXPECT_EQ(table_.file("/about.html"), "about page");
  EXPECT_EQ(table_.file("/styles/empty.css"), "");
  EXPECT_EQ(table_.file("/about"), std::nullopt);
  EXPECT_EQ(table_.file("about.html"), std::nullopt);
  EXPECT_EQ(table_.size(), sampleFiles().size());
  // pack() concatenates streams with no gaps, so the sum of the stream lengths equals the blob
  // length.
  EXPECT_EQ(table_.compressedSize(), pack_.blob.size());
}

TEST(AssetTable, KeepsLargeFilesWholeThroughCompression) {
  // A fixed-seed linear congruential sequence gives the same 3,000,000-plus characters on every
  // run; numbers below 10007 joined by commas repeat enough for quality 1 to at least halve them.
  std::string large;
  std::uint32_t state = 1;
  while (large.size() < 3'000'000) {
    state = state * 1664525u + 1013904223u;
    large += std::to_string(state % 10007) + ",";
  }
  Pack packed = pack({{"/index.html", "i"}, {"/assets/large.js", large}}, 1);
  std::vector<AssetEntry> entries = packed.entries();
  AssetTable table(entries, {reinterpret_cast<const unsigned char*>(packed.blob.data()), packed.blob.size()});
  EXPECT_EQ(table.file("/assets/large.js"), large);
  EXPECT_LT(table.compressedSize(), large.size() / 2);
}

TEST(AssetTable, WithoutAnIndexPageAnUnknownPathIsNotFound) {
  Pack packed = pack({{"/v.txt", "2.2.15"}}, 5);
  std::vector<AssetEntry> entries = packed.entries();
  AssetTable table(entries, {reinterpret_cast<const unsigned char*>(packed.blob.data()), packed.blob.size()});
  EXPECT_EQ(table.respond("/v.txt").status, 200);
  Response missing = table.respond("/login");
  // With no index.html there is nothing to fall back to, so an unknown path gets 404 with an empty
  // body.
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "");
}

TEST(AssetTable, RejectsEntriesOutsideTheBlob) {
  const unsigned char blob[4] = {};
  // The blob is 4 bytes long: 2 + 3 runs past its end, and offset 5 starts beyond it even with a
  // length of zero.
  const AssetEntry pastTheEnd[] = {{"/index.html", 2, 3, 10}};
  const AssetEntry offsetBeyond[] = {{"/index.html", 5, 0, 0}};
  EXPECT_THROW(AssetTable(pastTheEnd, blob), std::invalid_argument);
  EXPECT_THROW(AssetTable(offsetBeyond, blob), std::invalid_argument);
}

TEST(AssetTable, ReportsADamagedFileInsteadOfServingWrongBytes) {
  Pack packed = pack({{"/index.html", kIndexHtml}}, 5);
  std::string flipped = packed.blob;
  // XOR-ing every byte damages the stream while keeping its length.
  for (char& byte : flipped) byte = static_cast<char>(byte ^ 0x5a);
  const AssetEntry stored = packed.entries().front();
  struct Damage {
    const char* what;
    // Held by reference; both blobs outlive the loop below.
    const std::string& blob;
    AssetEntry entry;
  };
  const Damage damages[] = {
      {"stream bytes changed", flipped, stored},
      {"declared longer than the stream", packed.blob, {stored.path, 0, stored.compressedSize, stored.size + 1}},
      {"declared shorter than the stream", packed.blob, {stored.path, 0, stored.compressedSize, stored.size - 1}},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    const AssetEntry entries[] = {damage.entry};
    AssetTable table(entries, {reinterpret_cast<const unsigned char*>(damage.blob.data()), damage.blob.size()});
    // "/" resolves to the index, so unpacking the damaged entry must throw.
    EXPECT_THROW(table.respond("/"), std::runtime_error);
  }
}

TEST(EmbeddedAssetTable, HoldsTheInterfaceFiles) {
  // Reads the table produced by the build, so these checks depend on the shipped interface files.
  const AssetTable& table = AssetTable::embedded();
  EXPECT_EQ(table.file("/v.txt"), "2.2.15");

  Response index = table.respond("/");
  EXPECT_EQ(index.contentType, "text/html");
  EXPECT_NE(index.body.find("<div id=\"app\">"), std::string::npos);
  // A router address with no file of its own is served the same page as "/".
  EXPECT_EQ(table.respond("/login").body, index.body);
  // The page and its styles fetch nothing from any other host.
  EXPECT_EQ(index.body.find("://"), std::string::npos);
  // value_or("://") makes a missing stylesheet fail the check instead of passing it.
  EXPECT_EQ(table.file("/assets/app.css").value_or("://").find("://"), std::string::npos);

  Response script = table.respond("/assets/app.js");
  EXPECT_EQ(script.contentType, "text/javascript");
  EXPECT_GT(script.body.size(), 1000u);
  EXPECT_EQ(table.respond("/assets/app.css").contentType, "text/css");
  EXPECT_EQ(table.respond("/images/logo-pic.svg").contentType, "image/svg+xml");
  EXPECT_EQ(table.respond("/favicon/favicon.ico").contentType, "image/vnd.microsoft.icon");
  EXPECT_EQ(table.respond("/favicon/favicon-32x32.png").contentType, "image/png");
  EXPECT_EQ(table.respond("/assets/svg/chatbubbles-outline.svg").contentType, "image/svg+xml");
}

}  // namespace
}  // namespace assets
