/*
 * Tests the Logger both through debugLog and directly: the call count, when entries are written,
 * location and text forms, the UTC time stamp and token removal. Each logger() call builds a fresh
 * Logger whose console and screen collect into vectors, whose debug setting counts its reads, and
 * whose tokens come from tokens_. Uninstalling in the destructor keeps an installed logger from
 * outliving its test.
 */
#include "core/log/logger.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "core/log/debug_log.hpp"

namespace logging {
namespace {

const std::string kBlanks(16, ' ');

class LoggerTest : public ::testing::Test {
 protected:
  LoggerTest() : clock_(context_, base::Clock::WallTime(std::chrono::seconds(1710507909))) {}  // 13:05:09 UTC
  ~LoggerTest() override { install(nullptr); }

  // Each call replaces logger_, so a reference from an earlier call dangles; the looping test asks
  // for a new one per case.
  Logger& logger(std::string pageHost = "tessary.localhost") {
    base::Settings settings;
    settings.pageHost = std::move(pageHost);
    logger_ = std::make_unique<Logger>(
        clock_, settings,
        [this] {
          ++settingReads_;
          return debugMode_;
        },
        [this] { return tokens_; });
    logger_->setConsole([this](std::string_view entry) { console_.emplace_back(entry); });
    logger_->onScreenEntry([this](std::string entry) { screen_.push_back(std::move(entry)); });
    return *logger_;
  }

  asio::io_context context_;
  base::ManualClock clock_;
  std::string debugMode_ = "false";
  int settingReads_ = 0;
  std::vector<std::string> tokens_;
  std::vector<std::string> console_;
  std::vector<std::string> screen_;
  std::unique_ptr<Logger> logger_;
};

TEST_F(LoggerTest, EveryCallCountsAndTheNextWrittenEntryShowsTheCount) {
  install(&logger());
  // The count is kept for the whole run, so the test works from `before` rather than from zero.
  const auto before = logCount();
  debugLog("not written");
  debugLog("not written either");
  // With no logger installed, the call is still counted.
  install(nullptr);
  debugLog("no logger");
  EXPECT_EQ(logCount(), before + 3);
  EXPECT_TRUE(console_.empty());
  EXPECT_TRUE(screen_.empty());

  install(logger_.get());
  debugMode_ = "true";
  debugLog("written");
  ASSERT_EQ(screen_.size(), 1u);
  // Three earlier calls were counted, so the first written entry is numbered before + 4.
  EXPECT_EQ(screen_[0].rfind("[Log ID: " + std::to_string(before + 4) + "] 13:05:09: ", 0), 0u) << screen_[0];
  // The setting is read once per call that reached a logger: two with debug off and the written
  // one. The call made with no logger reads nothing.
  EXPECT_EQ(settingReads_, 3);
}

TEST_F(LoggerTest, WritesOnlyOnADevelopersMachineOrInDebugMode) {
  struct Case {
    const char* pageHost;
    const char* debugMode;
    bool written;
  };
  // "localhost" writes whatever the setting says; any other host writes only when the setting is
  // exactly "true".
  const Case cases[] = {
      {"localhost", "false", true},     {"localhost", "", true},
      {"tessary.localhost", "true", true}, {"tessary.localhost", "false", false},
      {"tessary.localhost", "", false}, {"tessary.localhost", "TRUE", false},
      {"localhost.example", "1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pageHost) + " / " + c.debugMode);
    console_.clear();
    screen_.clear();
    debugMode_ = c.debugMode;
    logger(c.pageHost).write(1, "entry", {}, std::source_location::current());
    EXPECT_EQ(!console_.empty(), c.written);
    EXPECT_EQ(!screen_.empty(), c.written);
  }
}

TEST_F(LoggerTest, AnUnreadableSettingWritesNothingAndDoesNotThrow) {
  base::Settings settings;
  // The setting throws; writing() catches it and answers false, so write returns before any
  // console call.
  Logger failing(clock_, settings, []() -> std::string { throw std::runtime_error("store closed"); }, {});
  std::vector<std::string> console;
  failing.setConsole([&](std::string_view entry) { console.emplace_back(entry); });
  EXPECT_NO_THROW(failing.write(1, "entry", {}, std::source_location::current()));
  EXPECT_TRUE(console.empty());
}

TEST_F(LoggerTest, EntriesNameTheCallersFileLineAndColumn) {
  install(&logger("localhost"));
  // Names the debugLog line just below, whose default argument captures the caller's place.
  const auto line = __LINE__ + 1;
  debugLog("here");
  ASSERT_EQ(screen_.size(), 1u);
  // The column is only required to be a positive number; the string value shows quoted, followed
  // by the rule line.
  const std::regex form("\\[Log ID: \\d+\\] 13:05:09: " + kBlanks + "=> tessary log: logger_test\\.cpp Line: " +
                        std::to_string(line) + ", Column: [1-9]\\d*\n\"here\"\n---\n");
  EXPECT_TRUE(std::regex_match(screen_[0], form)) << screen_[0];

  // A place that cannot be split is given as it stands.
  EXPECT_EQ(locationText(std::source_location{}), kBlanks + "=> tessary log: ");
}

TEST_F(LoggerTest, ConsoleAndOnScreenFormsWithAndWithoutLabel) {
  auto& log = logger("localhost");
  const auto where = std::source_location::current();
  const std::string location = locationText(where);
  const boost::json::value answer = {{"count", 2}, {"items", {"a", "b"}}};
  const std::string answerJson = R"({"count":2,"items":["a","b"]})";

  log.write(7, answer, "Chats: getMessages", where);
  // With a label the console gets two calls, and the label ends with its own line break.
  EXPECT_EQ(console_, (std::vector<std::string>{"[Log ID: 7] - " + location + "\nChats: getMessages\n", answerJson}));
  EXPECT_EQ(screen_.back(),
            "[Log ID: 7] 13:05:09: " + location + "\nChats: getMessages\n" + answerJson + "\n" + "---\n");

  console_.clear();
  log.write(8, answer, {}, where);
  EXPECT_EQ(console_, (std::vector<std::string>{"[Log ID: 8] - " + location + "\n" + answerJson}));
  EXPECT_EQ(screen_.back(), "[Log ID: 8] 13:05:09: " + location + "\n" + answerJson + "\n---\n");

  // A message text reads as itself on the console and as JSON text on screen; markup stays text.
  console_.clear();
  // A markup string reaches both outputs unchanged apart from the JSON quoting on screen.
  log.write(9, "<b>sent</b>", {}, where);
  EXPECT_EQ(console_, (std::vector<std::string>{"[Log ID: 9] - " + location + "\n<b>sent</b>"}));
  EXPECT_EQ(screen_.back(), "[Log ID: 9] 13:05:09: " + location + "\n\"<b>sent</b>\"\n---\n");
}

TEST_F(LoggerTest, TheTimeIsTheUtcTimeOfDayWhenTheEntryIsMade) {
  auto& log = logger("localhost");
  // 1710547199 % 86400 is 86399, the last second of the day.
  clock_.setWallNow(base::Clock::WallTime(std::chrono::seconds(1710547199)));  // 23:59:59
  log.write(1, 1, {}, std::source_location::current());
  // 1710547200999 ms floors to 1710547200 s, which is 0 modulo 86400; the 999 ms is cut off, not
  // rounded up.
  clock_.setWallNow(base::Clock::WallTime(std::chrono::milliseconds(1710547200999)));  // next day, 00:00:00.999
  log.write(2, 2, {}, std::source_location::current());
  ASSERT_EQ(screen_.size(), 2u);
  EXPECT_EQ(screen_[0].substr(0, 22), "[Log ID: 1] 23:59:59: ");
  EXPECT_EQ(screen_[1].substr(0, 22), "[Log ID: 2] 00:00:00: ");
}

TEST_F(LoggerTest, NoEntryCarriesATokenWhereverItIs) {
  auto& log = logger("localhost");
  tokens_ = {"AAA.access-secret", "RRR.refresh-secret"};
  const boost::json::value userData = {
      {"access_token", "AAA.access-secret"},
      {"user", {{"refresh_token", "RRR.refresh-secret"},
                {"name", "ann"},
                {"sessions", {{{"access_token", "old"}}, "Bearer AAA.access-secret"}}}},
      {"note", "sent with RRR.refresh-secret;"},
  };
  log.write(1, userData, "localUserData has AAA.access-secret", std::source_location::current());
  log.write(2, "token AAA.access-secret", {}, std::source_location::current());

  std::vector<std::string> entries = console_;
  entries.insert(entries.end(), screen_.begin(), screen_.end());
  // Five entries: two console calls for the labelled write, one for the unlabelled write, and one
  // screen entry each.
  ASSERT_EQ(entries.size(), 5u);
  for (const auto& entry : entries) {
    // "old" sits under a nested access_token inside an array; dropping the key removes it as well.
    for (const char* forbidden : {"access-secret", "refresh-secret", "access_token", "refresh_token", "old"}) {
      EXPECT_EQ(entry.find(forbidden), std::string::npos) << forbidden << " in " << entry;
    }
  }
  // The second console call holds the value of the labelled write; both token keys are gone, and
  // the sessions element that held only a token key becomes {}.
  EXPECT_EQ(console_[1],
            R"({"user":{"name":"ann","sessions":[{},"Bearer [token removed]"]},"note":"sent with [token removed];"})");
  // The label goes through the same redaction as the value.
  EXPECT_EQ(console_[0].substr(console_[0].find('\n')), "\nlocalUserData has [token removed]\n");
}

TEST_F(LoggerTest, WritesNothingWhenTheCurrentTokensCannotBeRead) {
  base::Settings settings;
  settings.pageHost = "localhost";
  // Host and setting both allow writing, so the empty console is due only to the throwing token
  // read.
  Logger log(
      clock_, settings, [] { return std::string("true"); },
      []() -> std::vector<std::string> { throw std::runtime_error("store closed"); });
  std::vector<std::string> console;
  log.setConsole([&](std::string_view entry) { console.emplace_back(entry); });
  EXPECT_NO_THROW(log.write(1, "entry", {}, std::source_location::current()));
  EXPECT_TRUE(console.empty());
}

}  // namespace
}  // namespace logging
