/*
 * Installs a sink that records each mark, then checks that marks carry calendar time, that frame
 * marks wait for the next frame, and that clearing the sink silences everything.
 */
#include "core/base/probe.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Seen {
  std::string name;
  std::string detail;
  double at = 0;
};

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::probe::setSink([this](std::string_view name, std::string_view detail, double at) {
      seen.push_back({std::string(name), std::string(detail), at});
    });
  }
  // Clearing the sink keeps the process-wide probe state from reaching later tests.
  void TearDown() override { base::probe::setSink({}); }

  std::vector<Seen> seen;
};

double nowEpochMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

TEST_F(ProbeTest, MarksCarryTheCalendarTimeInMilliseconds) {
  const double before = nowEpochMs();
  base::probe::mark("route", "/chats/chat/7");
  const double after = nowEpochMs();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "route");
  EXPECT_EQ(seen[0].detail, "/chats/chat/7");
  EXPECT_GE(seen[0].at, before);
  EXPECT_LE(seen[0].at, after);
}

TEST_F(ProbeTest, AFrameMarkWaitsForTheNextFrameAndComesOnce) {
  // A frame with nothing pending emits nothing, so the mark goes out with frame "2" and not with
  // "1" or "3".
  base::probe::frameSent("1");
  base::probe::markNextFrame("list-frame");
  EXPECT_TRUE(seen.empty());
  base::probe::frameSent("2");
  base::probe::frameSent("3");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "list-frame");
  EXPECT_EQ(seen[0].detail, "2");
}

TEST_F(ProbeTest, NothingIsMarkedWithoutASink) {
  base::probe::markNextFrame("list-frame");
  // Removing the sink also drops the pending list-frame mark, so the frame sent at the end finds
  // nothing.
  base::probe::setSink({});
  EXPECT_FALSE(base::probe::on());
  base::probe::mark("route");
  base::probe::markNextFrame("history-frame");
  base::probe::frameSent("4");
  EXPECT_TRUE(seen.empty());
}

}  // namespace
