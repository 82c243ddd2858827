/*
 * Tests the device identifier in a temporary folder, and the user-agent and session-name text
 * built from it.
 */
#include "account/device_id.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <unistd.h>

namespace account {
namespace {

namespace fs = std::filesystem;

struct Folder {
  // Named by process id so parallel runs do not share it; anything left from an earlier run is
  // removed first.
  Folder() : path(fs::temp_directory_path() / ("tessary-device-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

TEST(DeviceId, TheIdentifierIsMadeOnceAndKeptBesideTheStore) {
  Folder folder;
  base::SeededRandom random(1);
  auto first = deviceIdentifier(folder.path, random);
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << first;
  // The second call reads the file back, since it already holds a valid identifier.
  EXPECT_EQ(deviceIdentifier(folder.path, random), first);
  EXPECT_TRUE(fs::exists(folder.path / "_capuid"));

  // A damaged file gets a new identifier.
  std::ofstream(folder.path / "_capuid") << "not an id\n";
  auto second = deviceIdentifier(folder.path, random);
  EXPECT_NE(second, first);
  EXPECT_EQ(deviceIdentifier(folder.path, random), second);
}

TEST(DeviceId, TheOsVersionComesFromTheUserAgentWithItsFallback) {
  struct Case {
    const char* userAgent;
    const char* os;
  };
  const Case cases[] = {
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
       "Windows NT 10.0; Win64; x64"},
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15",
       "X11; Linux x86_64"},
      {"Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0", "X11; Linux x86_64; rv:120.0"},
      {"Something (odd", ""},
      {"", ""},
  };
  // "Something (odd" has an opening bracket but neither ending, and the empty case has no bracket,
  // so both give an empty result.
  for (const auto& c : cases) EXPECT_EQ(osVersion(c.userAgent), c.os) << c.userAgent;
  EXPECT_EQ(deviceId("id", "M (X11; Linux x86_64) AppleWebKit/1"), "id_web_X11; Linux x86_64");
}

TEST(DeviceId, SessionNamesStartWithTheTimeInMilliseconds) {
  // 1700000000123 ms is passed straight through as the name's prefix.
  base::Clock::WallTime at{std::chrono::milliseconds(1700000000123)};
  EXPECT_EQ(sessionName(at, "id_web_X"), "1700000000123_id_web_X");
}

}  // namespace
}  // namespace account
