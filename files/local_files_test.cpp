/*
 * Checks the preview-link registry through answer, the way the page origin reaches it: exact bytes
 * and MIME type for held bytes and for a file, 404 once the file is gone, 404 for any request path
 * but a live registered token, and distinct 32-hex-digit tokens. requestPathOf drops the origin
 * from a link to give its request path.
 */
#include "files/local_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace files {
namespace {

constexpr std::string_view kOrigin = "tessary://tessary.localhost";

std::string requestPathOf(const std::string& link) { return link.substr(kOrigin.size()); }

TEST(LocalFiles, ServesRegisteredBytesAndFilesExactly) {
  base::SeededRandom random{3};
  LocalFiles files(random);
  // The length is passed because the bytes hold a NUL that would otherwise end the string.
  const std::string bytes("\x89PNG\r\n\x1a\n\0\x01", 10);
  auto link = files.addBytes(bytes, "image/png");
  ASSERT_TRUE(link.starts_with("tessary://tessary.localhost/local/"));
  auto answer = files.answer(requestPathOf(link));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.contentType, "image/png");
  EXPECT_EQ(answer.body, bytes);

  // The process id keeps runs side by side from sharing one temporary file.
  auto path = std::filesystem::temp_directory_path() / ("tessary-local-" + std::to_string(::getpid()));
  std::ofstream(path, std::ios::binary) << "video bytes";
  auto fileLink = files.addPath(path, "video/webm");
  auto fileAnswer = files.answer(requestPathOf(fileLink));
  EXPECT_EQ(fileAnswer.status, 200);
  EXPECT_EQ(fileAnswer.contentType, "video/webm");
  EXPECT_EQ(fileAnswer.body, "video bytes");
  // A file gone since it was chosen is not found, never an empty 200.
  std::filesystem::remove(path);
  EXPECT_EQ(files.answer(requestPathOf(fileLink)).status, 404);
}

TEST(LocalFiles, OnlyRegisteredTokensAreServed) {
  base::SeededRandom random{3};
  LocalFiles files(random);
  auto link = files.addBytes("x", "text/plain");
  auto path = requestPathOf(link);
  const std::string token = path.substr(kLocalPathPrefix.size());
  // Each case is near the real token or a path trick: empty, a well-formed unknown token, a
  // trailing slash or extra character, a dropped first character, dot-dot, encoded and doubled
  // slashes.
  for (const std::string& asked :
       {std::string("/local/"), std::string("/local/0123456789abcdef0123456789abcdef"), "/local/" + token + "/",
        "/local/" + token + "x", std::string("/local/../etc/passwd"), std::string("/local/%2Fetc%2Fpasswd"),
        std::string("/local//etc/passwd"), "/local/" + token.substr(1)}) {
    EXPECT_EQ(files.answer(asked).status, 404) << asked;
  }
  EXPECT_EQ(files.answer(path).status, 200);
  files.remove(link);
  EXPECT_EQ(files.answer(path).status, 404);
  EXPECT_FALSE(files.find(link));
}

TEST(LocalFiles, TokensAreUniqueAndUnguessableFromEachOther) {
  base::SeededRandom random{3};
  LocalFiles files(random);
  auto first = files.addBytes("a", "text/plain");
  auto second = files.addBytes("a", "text/plain");
  EXPECT_NE(first, second);
  // 32 hex characters for the 16 random bytes.
  EXPECT_EQ(first.size(), std::string("tessary://tessary.localhost/local/").size() + 32);
  files.clear();
  EXPECT_EQ(files.answer(requestPathOf(first)).status, 404);
}

}  // namespace
}  // namespace files
