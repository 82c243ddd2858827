/*
 * Exercises parseCommandLine on one argument list that mixes the separate and "=" forms of every
 * value option. It then tries an unknown option, a missing value and an empty list.
 */
#include "shell/command_line.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(CommandLine, ReadsEveryOptionInBothForms) {
  // The route is given as "test" to show the leading slash being added; the "--exit-when-shown"
  // value holds spaces and a colon and still arrives as one argument.
  auto line = parseCommandLine({"--profile-dir", "/tmp/p", "--screenshot=s.png", "--route", "test",
                                "--service=127.0.0.1:8443", "--storage", "127.0.0.1:8444", "--ca-file", "ca.pem", "--version", "--broker",
                                "127.0.0.1:9443", "--broker-key=dev", "--broker-socket", "peerjs",
                                "--exit-when-shown", "[NotFoundError]: no camera", "--test-media",
                                "--page-queries=/tmp/t/page.sock"});
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.profileDir, "/tmp/p");
  EXPECT_EQ(line.screenshot, "s.png");
  EXPECT_EQ(line.route, "/test");
  EXPECT_EQ(line.service, "127.0.0.1:8443");
  EXPECT_EQ(line.storage, "127.0.0.1:8444");
  EXPECT_EQ(line.caFile, "ca.pem");
  EXPECT_TRUE(line.version);
  EXPECT_EQ(line.broker, "127.0.0.1:9443");
  EXPECT_EQ(line.brokerKey, "dev");
  EXPECT_EQ(line.brokerSocket, "peerjs");
  EXPECT_EQ(line.exitWhenShown, "[NotFoundError]: no camera");
  EXPECT_TRUE(line.testMedia);
  EXPECT_EQ(line.pageQueries, "/tmp/t/page.sock");
}

TEST(CommandLine, ExplainsWhatItCannotUse) {
  EXPECT_EQ(parseCommandLine({"--frobnicate"}).error, "unknown option: --frobnicate");
  EXPECT_EQ(parseCommandLine({"--screenshot"}).error, "--screenshot needs a value");
  // An empty list still yields the route "/" and leaves the test flags off.
  EXPECT_EQ(parseCommandLine({}).route, "/");
  EXPECT_FALSE(parseCommandLine({}).testMedia);
  // A normal run never answers layout queries.
  EXPECT_EQ(parseCommandLine({}).pageQueries, "");
}

}  // namespace
}  // namespace shell
